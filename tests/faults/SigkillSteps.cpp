// Steps of the SIGKILL rounds that tests/faults/sigkill.sh drives from Linux: Prepare publishes
// the channel, leaves verified staging copies and puts the old files back; the script then starts
// faults_job_child.exe, kills its Wine process with SIGKILL once a chosen file is in place, and
// runs CheckAndRerun, which finds every file old or new, runs the job again and puts the old
// files back for the next round.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/faults/FaultSupport.h"

namespace qortest {

namespace {

TwoVersionChannel MakeChannel() {
    std::vector<std::pair<std::wstring, size_t>> files;
    for (int i = 0; i < 40; ++i) files.push_back({L"f" + std::to_wstring(i) + L".bin", 400000});
    return TwoVersionChannel(L"nks", files);
}

class SigkillSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        UseHealthyServer();
    }
};

}  // namespace

TEST_F(SigkillSteps, Prepare) {
    TwoVersionChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Published());
    channel.ResetToOld();
    ASSERT_EQ(RunChildToEnd(L"nks"), 1);
    channel.ResetToOld(true);
}

TEST_F(SigkillSteps, CheckAndRerun) {
    TwoVersionChannel channel = MakeChannel();
    ASSERT_TRUE(channel.Published());
    const char* round = std::getenv("QOR_SIGKILL_ROUND");
    const int mixed = channel.Lost();
    const int newAfterKill = channel.Count(true);
    EXPECT_EQ(mixed, 0);
    const int result = RunChildToEnd(L"nks");
    EXPECT_GE(result, 0) << Hex(result);
    EXPECT_TRUE(channel.AllNew());
    std::printf("SIGKILL round %s: %d of %zu files new after the kill; next run %s\n", round ? round : "?",
                newAfterKill, channel.Size(), Hex(result).c_str());
    RecordFault(std::string("job process SIGKILLed mid-apply, round ") + (round ? round : "?"),
                mixed == 0 && result >= 0 && channel.AllNew(), mixed + channel.Lost());
    channel.ResetToOld(true);
}

}  // namespace qortest
