// Local faults while the update job puts files in place: destinations held or protected, a
// folder where a file belongs, the job process killed mid-apply, two jobs on the same "update"
// folder, and the log written from two threads at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/log/LogWriter.h"
#include "platform/UniqueHandle.h"
#include "tests/faults/FaultSupport.h"

namespace qortest {

namespace {

class LocalFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        UseHealthyServer();
    }
    void TearDown() override { ForgetPendingRenamesUnder(ExeFolder()); }
};

// Files named like name.{GUID} beside the channel's files: pending copies or files put aside.
int GuidLeftovers(const std::wstring& folder) {
    int n = 0;
    for (const std::wstring& name : ListNames(folder))
        if (name.find(L".{") != std::wstring::npos) ++n;
    return n;
}

unsigned EnvCount(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 0)) : fallback;
}

}  // namespace

TEST_F(LocalFaults, HeldProtectedOrMisplacedDestinationsLoseNothingAndALaterRunCompletes) {
    TwoVersionChannel channel(L"nl", {{L"a.bin", 50000}, {L"b.bin", 50000}});
    ASSERT_TRUE(channel.Published());
    const std::wstring a = ExeFolder() + L"nl\\a.bin";

    {  // Opened by another program without delete sharing: left to the next restart.
        channel.ResetToOld();
        FileHolder holder(L"lock", a);
        ASSERT_TRUE(holder.Held());
        LogTail log(UpdateLogPath());
        int result = RunJob({L"nl"});
        bool queued = log.Has(L"更新文件：nl\\a.bin 失败，此文件需重启。");
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(queued);
        EXPECT_EQ(channel.Lost(), 0);
        int lost = channel.Lost();
        ForgetPendingRenamesUnder(ExeFolder());
        RecordFault("destination locked without delete sharing", result == 1 && queued && lost == 0, lost);
    }
    {  // Read-only: replaced like any other file.
        channel.ResetToOld();
        ::SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY);
        int result = RunJob({L"nl"});
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("read-only destination", result == 1 && channel.AllNew(), channel.Lost());
    }
    {  // A folder, with content, where a.bin belongs: removed and the file put in its place.
        channel.ResetToOld();
        ::SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(a.c_str());
        WriteWithFolders(a + L"\\inner\\x.txt", "x");
        int result = RunJob({L"nl"});
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("folder where a file should be", result == 1 && channel.AllNew(), 0);
    }
    {  // The same folder with a file inside held open: the entry cannot be cleared, nothing
        // else is lost, and once it is let go a later run completes.
        channel.ResetToOld();
        ::DeleteFileW(a.c_str());
        WriteWithFolders(a + L"\\held.txt", "held");
        int result = 0;
        {
            FileHolder holder(L"lock", a + L"\\held.txt");
            ASSERT_TRUE(holder.Held());
            result = RunJob({L"nl"});
        }
        EXPECT_GE(result, 0) << Hex(result);
        const bool otherReplaced = ReadFileBytes(ExeFolder() + L"nl\\b.bin").substr(0, 4) == "new:";
        EXPECT_TRUE(otherReplaced);
        int again = RunJob({L"nl"});
        EXPECT_EQ(again, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("folder where a file should be, holding a file in use",
                    result >= 0 && otherReplaced && again == 1 && channel.AllNew(), channel.Lost());
    }
}

// Whether a file begins as the new versions do ("new:"), reading only its first bytes.
bool IsNewVersion(const std::wstring& path) {
    qor::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    char head[4] = {};
    DWORD got = 0;
    return file && ::ReadFile(file.Get(), head, 4, &got, nullptr) && got == 4 &&
           std::string(head, 4) == "new:";
}

TEST_F(LocalFaults, KilledMidApplyLeavesOldOrNewFilesAndTheNextRunCompletes) {
    const int kFiles = 40;
    std::vector<std::pair<std::wstring, size_t>> files;
    for (int i = 0; i < kFiles; ++i) files.push_back({L"f" + std::to_wstring(i) + L".bin", 400000});
    TwoVersionChannel channel(L"nk", files);
    ASSERT_TRUE(channel.Published());
    // A first run leaves verified staging copies, so later runs go straight to applying.
    channel.ResetToOld();
    ASSERT_EQ(RunChildToEnd(L"nk"), 1);

    const unsigned rounds = EnvCount("QOR_KILL_ROUNDS", 6);
    const unsigned seed = EnvCount("QOR_KILL_SEED", 0x6b111);
    std::printf("kill: %u rounds, seed 0x%x\n", rounds, seed);
    const std::wstring folder = ExeFolder() + L"nk\\";
    for (unsigned round = 0; round < rounds; ++round) {
        // Killed once a chosen file is in place, at once or a few milliseconds later.
        const unsigned draw = seed * 2654435761u + round * 40503u;
        const int after = static_cast<int>(draw % kFiles);
        const DWORD extra = (draw >> 16) % 4;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after f" + std::to_string(after) + ".bin");
        channel.ResetToOld(true);
        {
            JobChild child(L"nk");
            ASSERT_TRUE(child.Started());
            int ignored = 0;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const std::wstring watched = folder + L"f" + std::to_wstring(after) + L".bin";
            while (!IsNewVersion(watched) && !child.Wait(0, &ignored) &&
                   std::chrono::steady_clock::now() < give_up) {
            }
            if (extra) ::Sleep(extra);
            child.Kill();
        }
        const int mixed = channel.Lost();
        const int newAfterKill = channel.Count(true);
        EXPECT_EQ(mixed, 0);
        const int result = RunChildToEnd(L"nk");
        EXPECT_GE(result, 0) << Hex(result);
        EXPECT_TRUE(channel.AllNew());
        std::printf("  round %u: killed with %d of %zu new, %d name.{GUID} files left; next run %s\n", round,
                    newAfterKill, channel.Size(), GuidLeftovers(folder), Hex(result).c_str());
        RecordFault("job killed mid-apply, round " + std::to_string(round),
                    mixed == 0 && result >= 0 && channel.AllNew(), mixed + channel.Lost());
    }
}

TEST_F(LocalFaults, KilledWhileStagingLeavesTheFilesOldAndTheNextRunCompletes) {
    std::vector<std::pair<std::wstring, size_t>> files;
    for (int i = 0; i < 20; ++i) files.push_back({L"g" + std::to_wstring(i) + L".bin", 300000});
    TwoVersionChannel channel(L"nks2", files);
    ASSERT_TRUE(channel.Published());
    const std::wstring staging = ExeFolder() + L"update\\nks2\\";
    for (unsigned round = 0; round < 3; ++round) {
        // Killed once the chosen number of staging copies has appeared, partial ones included.
        const size_t after = 1 + (round * 7) % 19;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(after) +
                     " staging copies");
        channel.ResetToOld();
        {
            JobChild child(L"nks2");
            ASSERT_TRUE(child.Started());
            int ignored = 0;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ListNames(staging).size() < after && !child.Wait(0, &ignored) &&
                   std::chrono::steady_clock::now() < give_up)
                ::Sleep(1);
            child.Kill();
        }
        // Nothing is applied before every file is staged; a kill that comes late finds the apply begun.
        const int mixed = channel.Lost();
        EXPECT_EQ(mixed, 0);
        const int result = RunChildToEnd(L"nks2");
        EXPECT_GE(result, 0) << Hex(result);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("job killed while staging, round " + std::to_string(round),
                    mixed == 0 && result >= 0 && channel.AllNew(), mixed + channel.Lost());
    }
}

TEST_F(LocalFaults, TwoJobsOnTheSameUpdateFolderAtOnce) {
    TwoVersionChannel c1(L"nc1", {{L"a.bin", 100000}, {L"b.bin", 100000}});
    TwoVersionChannel c2(L"nc2", {{L"a.bin", 100000}, {L"b.bin", 100000}, {L"c.bin", 100000}});
    TwoVersionChannel c3(L"nc3", {{L"a.bin", 100000}});
    ASSERT_TRUE(c1.Published() && c2.Published() && c3.Published());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        c1.ResetToOld();
        c2.ResetToOld();
        c3.ResetToOld();
        int ra = 12345, rb = 12345;
        {
            JobChild first(L"nc1 nc2"), second(L"nc2 nc3");
            ASSERT_TRUE(first.Started() && second.Started());
            EXPECT_TRUE(first.Wait(120000, &ra));
            EXPECT_TRUE(second.Wait(120000, &rb));
        }
        // Each job ends with a result of its own: success, or a documented failure code.
        for (int r : {ra, rb}) {
            const unsigned u = static_cast<unsigned>(r);
            EXPECT_TRUE(r == 0 || r == 1 || (u & 0xFFFF0000u) == 0x80070000u ||
                        (u >= 0x80000001u && u <= 0x800003E7u))
                << Hex(r);
        }
        const int mixed = c1.Lost() + c2.Lost() + c3.Lost();
        EXPECT_EQ(mixed, 0);
        std::printf("  two jobs at once: %s and %s\n", Hex(ra).c_str(), Hex(rb).c_str());
        const int after = RunChildToEnd(L"nc1 nc2 nc3");
        EXPECT_GE(after, 0) << Hex(after);
        const bool done = c1.AllNew() && c2.AllNew() && c3.AllNew();
        EXPECT_TRUE(done);
        RecordFault("two jobs writing one update folder, round " + std::to_string(round),
                    mixed == 0 && after >= 0 && done, mixed);
    }
}

TEST_F(LocalFaults, LogWrittenFromTheJobThreadAndTheMainThreadAtOnceKeepsWholeEntries) {
    TwoVersionChannel channel(L"nlog", {{L"a.bin", 100000}, {L"b.bin", 100000}, {L"c.bin", 100000}});
    ASSERT_TRUE(channel.Published());
    channel.ResetToOld();
    LogTail log(UpdateLogPath());
    int result = 0;
    std::thread job([&] { result = RunJob({L"nlog"}); });
    const int kLines = 2000;
    for (int i = 0; i < kLines; ++i) ::WriteUpdateLog(L"main thread line %d of the race", i);
    job.join();
    EXPECT_EQ(result, 1);

    // Every line is a stamped entry, and each of the main thread's entries is there once, whole.
    const std::wstring text = log.Text();
    int mainLines = 0, badLines = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty()) continue;
        const bool stamped =
            line.size() > 20 && line[4] == L'-' && line[7] == L'-' && line[13] == L':' && line[19] == L' ';
        if (!stamped) ++badLines;
        if (line.find(L"main thread line ") != std::wstring::npos) {
            ++mainLines;
            if (line.size() < 20 || line.compare(line.size() - 12, 12, L" of the race") != 0) ++badLines;
        }
    }
    EXPECT_EQ(badLines, 0);
    EXPECT_EQ(mainLines, kLines);
    EXPECT_TRUE(log.Has(L"当前升级频道：nlog"));
    RecordFault("log written from the job and main threads at once",
                badLines == 0 && mainLines == kLines && result == 1, channel.Lost());
}

}  // namespace qortest
