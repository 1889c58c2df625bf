// Network faults against the update job: each ends with its documented result, a log line that
// names the failing address, no file changed outside "update", and a later run against a healthy
// server that completes.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "engine/IndexWalk.h"
#include "tests/faults/FaultSupport.h"
#include "transfer/HttpTransfer.h"

namespace qortest {

namespace {

class NetworkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        // libcurl measures the speed over its last few seconds, so a stall ends about five seconds
        // later than this; each of the three attempts takes that long.
        qor::SetStallSecondsForTesting(1);
    }
    void TearDown() override { qor::SetStallSecondsForTesting(qor::kStallSeconds); }
};

enum class Target { TopIndex, SubIndex, File };

// Hand-made trees for what the publisher does not write. `sub` is a sub-index's folder with a
// trailing backslash, "" for the channel's top folder.
std::string PackIndex(const std::wstring& channel, const std::wstring& sub, const std::string& text) {
    const std::wstring name = sub.empty() ? L"index" + channel + L".dat" : sub + L"index.dat";
    qor::PackBytes(text, FaultChannelFolder(channel) + name);
    return qor::ToUtf8(CheckOfBytes(text, L"index.txt"));  // what a parent names it by
}
// `content` packed under its check value in `sub`; its section for that folder's leaf index,
// placing the file at <channel>\<name>.
std::string PackEntry(const std::wstring& channel, const std::wstring& sub, const std::string& name,
                      const std::string& content) {
    const std::string sfn = qor::ToUtf8(CheckOfBytes(content, qor::FromUtf8(name)));
    qor::PackBytes(content, FaultChannelFolder(channel) + sub + qor::FromUtf8(sfn));
    return "[f]\r\nFN=" + name + "\r\nSFN=" + sfn + "\r\nLP=" + qor::ToUtf8(channel) + "\r\nCV=3\r\n";
}

}  // namespace

TEST_F(NetworkFaults, EachFaultEndsWithItsCodeChangesNothingAndAHealthyRunCompletes) {
    // Split, so the channel has a sub-index (nf/) below its top index.
    TwoVersionChannel channel(L"nf", {{L"big.bin", 300000}, {L"sub\\small.txt", 2000}}, true);
    ASSERT_TRUE(channel.Published());
    const struct {
        const char* fault;
        const char* mode;
        Target target;
        unsigned code;
    } cases[] = {
        {"connection closed mid-body (file)", "cut", Target::File, 0x80000012},
        {"connection closed mid-body (index)", "cut", Target::TopIndex, 0x80000012},
        {"stalled transfer (index)", "stall", Target::TopIndex, 0x8000001C},
        {"truncated .dat (file)", "trunc", Target::File, 0x80000059},
        {"truncated .dat (sub-index)", "trunc", Target::SubIndex, 0x80000059},
        {"corrupted .dat (file)", "corrupt", Target::File, 0x80000059},
        {"corrupted .dat (top index)", "corrupt", Target::TopIndex, 0x80000059},
        {"HTTP 500 (file)", "s500", Target::File, 0x800001F4},
        {"HTTP 503 (index)", "s503", Target::TopIndex, 0x800001F7},
        {"redirect loop (file)", "loop", Target::File, 0x8000002F},
        {"redirect loop (sub-index)", "loop", Target::SubIndex, 0x8000002F},
        {"sub-index pointing back at its parent", "up", Target::SubIndex, 0x80000059},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate();

        std::wstring match, failing;
        const std::wstring base = qor::FromUtf8(qortest::FaultUrl("/www/")) + qor::FromUtf8(c.mode);
        switch (c.target) {
            case Target::TopIndex:
                match = L"indexnf.dat";
                failing = L"/dravo/2011/addval/nf/indexnf.dat";
                break;
            case Target::SubIndex:
                match = L"index.dat";
                failing = L"/dravo/2011/addval/nf/nf/index.dat";
                break;
            case Target::File:
                match = channel.ServerName(L"big.bin");
                failing = L"/dravo/2011/addval/nf/nf/" + match;
                break;
        }
        UseFaultServer(c.mode, match);
        LogTail log(UpdateLogPath());
        const auto start = std::chrono::steady_clock::now();
        const int result = RunJob({L"nf"});
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

        // The failing address in the failure line: the index's or the file's own line.
        const std::wstring address = base + L"/" + match + L"/" + kFaultsWww + failing;
        const std::wstring n = std::to_wstring(c.code & 0x7FFFFFFFu);
        const std::wstring line = c.target == Target::File
                                      ? L"下载文件:" + address + L" 本地文件:nf\\big.bin 失败，错误码" + n
                                      : L"下载升级信息文件" + address + L"失败，错误码：" + n;
        const bool logged = log.Has(line);
        const bool unchanged = SnapshotOutsideUpdate() == before;
        EXPECT_EQ(Hex(result), Hex(static_cast<int>(c.code)));
        EXPECT_TRUE(logged) << qor::ToUtf8(log.Text());
        EXPECT_TRUE(unchanged);
        EXPECT_LT(seconds.count(), 60);
        std::printf("%-40s %s in %lld s\n", c.fault, Hex(result).c_str(),
                    static_cast<long long>(seconds.count()));

        UseHealthyServer();
        const int healthy = RunJob({L"nf"});
        EXPECT_EQ(healthy, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault(
            c.fault,
            result == static_cast<int>(c.code) && logged && unchanged && healthy == 1 && channel.AllNew(),
            channel.Lost());
    }
}

TEST_F(NetworkFaults, HugeCountAndSeveralMiBIndexAreWalkedInBoundedTime) {
    // Huge count: more sub-indexes than an index may have fail the channel at once, before any is
    // fetched, instead of a walk cut short that still reports success.
    RemoveTree(FaultChannelFolder(L"nbig"));
    RemoveTree(ExeFolder() + L"nbig");
    const std::string m0 = PackIndex(L"nbig", L"s\\", PackEntry(L"nbig", L"s\\", "one.dat", "one"));
    PackIndex(L"nbig", L"", "[info]\r\nc=4000000000\r\np0=s/\r\nm0=" + m0 + "\r\n");
    UseHealthyServer();
    auto start = std::chrono::steady_clock::now();
    int result = RunJob({L"nbig"});
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, static_cast<int>(0x80000059));
    EXPECT_FALSE(FileExists(L"nbig\\one.dat"));
    EXPECT_LT(seconds, 30);
    RecordFault("count c of 4,000,000,000", result == static_cast<int>(0x80000059) && seconds < 30,
                FileExists(L"nbig\\one.dat") ? 1 : 0);

    // An index of about 6 MiB: a large COMMENT section around one real entry.
    RemoveTree(FaultChannelFolder(L"nlarge"));
    RemoveTree(ExeFolder() + L"nlarge");
    std::string text = "[COMMENT]\r\n";
    for (int i = 0; text.size() < 6u * 1024 * 1024; ++i)
        text += "k" + std::to_string(i) + "=" + std::string(80, 'x') + "\r\n";
    text += PackEntry(L"nlarge", L"", "two.dat", "two");
    PackIndex(L"nlarge", L"", text);
    start = std::chrono::steady_clock::now();
    result = RunJob({L"nlarge"});
    seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFileBytes(L"nlarge\\two.dat"), "two");
    EXPECT_LT(seconds, 60);
    RecordFault("index of several MiB", result == 1 && seconds < 60,
                ReadFileBytes(L"nlarge\\two.dat") == "two" ? 0 : 1);
}

}  // namespace qortest
