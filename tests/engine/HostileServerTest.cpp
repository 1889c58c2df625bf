// An update server that tries to make the engine write outside the program folder, or to walk an
// index tree for ever.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/IndexWalk.h"
#include "foundation/progress/ProgressState.h"
#include "index/IndexTreeBounds.h"
#include "tests/engine/JobTestSupport.h"

namespace qortest {

namespace {

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        RemoveTree(ExeFolder() + L"ejh");
        UseNginx();
    }
};

}  // namespace

TEST_F(HostileServer, EntriesNamingPlacesOutsideTheProgramFolderAreSkipped) {
    HandTree tree(L"ejh");
    tree.realCrc = true;  // so the good entry is current on the second run
    // Targets next to the program folder's parent, which the entries would reach by climbing.
    const std::wstring outside = ExeFolder() + L"..\\";
    ::DeleteFileW((outside + L"escaped.dll").c_str());
    std::string text;
    text += tree.File(L"", "e1", L"..\\escaped.dll", "x", "");
    text += tree.File(L"", "e2", L"escaped.dll", "x", "..");
    text += tree.File(L"", "e3", L"escaped.dll", "x", "%P%..\\%");
    text += tree.File(L"", "e4", L"escaped.dll", "x", qor::ToUtf8(outside));  // Z:\...\ absolute
    text += tree.File(L"", "e5", L"escaped.dll", "x", "\\\\127.0.0.1\\share");
    text += tree.File(L"", "e6", L"good.dll:stream", "x", "ejh");
    text += tree.File(L"", "e7", L"escaped.dll", "x", "ejh\\..\\..");
    text += "[e8]\r\nFN=sfn.dll\r\nSFN=..\\..\\escaped.dll\r\nLP=ejh\r\nCV=3\r\n";
    text += "[e9]\r\nFN=rp.dll\r\nSFN=0123456789abcdef0123456789abcdef\r\nRP=../../\r\nLP=ejh\r\nCV=3\r\n";
    text += tree.File(L"", "ok", L"good.dll", "good", "ejh");
    tree.Index(L"", text);

    const std::vector<std::wstring> outsideBefore = ListNames(outside);
    LogTail log(UpdateLogPath());
    // The good entry is applied, but the channel reports the refused ones instead of a success.
    EXPECT_EQ(RunJob({L"ejh"}), qor::kUnsafeTreeResult);
    EXPECT_FALSE(log.Has(L"更新成功，已升级到最新版本"));
    EXPECT_EQ(ListNames(outside), outsideBefore);
    EXPECT_EQ(ReadFileBytes(L"ejh\\good.dll"), "good");
    EXPECT_EQ(ListNames(L"ejh").size(), 1u);
    EXPECT_FALSE(FileExists(outside + L"escaped.dll"));
    EXPECT_FALSE(FileExists(ExeFolder() + L"escaped.dll"));
    EXPECT_EQ(log.Count(L"不安全，已跳过"), 9u);
    for (const wchar_t* key : {L"[e1]的FN", L"[e2]的LP", L"[e3]的LP", L"[e4]的LP", L"[e5]的LP", L"[e6]的FN",
                               L"[e7]的LP", L"[e8]的SFN", L"[e9]的RP"})
        EXPECT_TRUE(log.Has(std::wstring(L"索引项") + key)) << qor::ToUtf8(key);

    // Once the good entry is current the channel is still not reported as up to date.
    LogTail again(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ejh"}), qor::kUnsafeTreeResult);
    EXPECT_FALSE(again.Has(L"目前已是最新版本"));
    EXPECT_TRUE(again.Has(L"频道ejh中9个不安全的索引项未更新"));
}

TEST_F(HostileServer, SubIndexPathsThatClimbFailTheChannel) {
    for (const char* p : {"../", "..\\..\\", "C:/x/", "//127.0.0.1/share/", "a/../../"}) {
        HandTree tree(L"ejh");
        tree.Index(L"",
                   std::string("[info]\r\nc=1\r\np0=") + p + "\r\nm0=0123456789abcdef0123456789abcdef\r\n");
        LogTail log(UpdateLogPath());
        size_t mark = qortest::AccessLogMark();
        EXPECT_EQ(RunJob({L"ejh"}), static_cast<int>(0x80000059)) << p;
        EXPECT_TRUE(log.Has(L"的子索引路径不安全：" + qor::FromUtf8(p))) << p;
        EXPECT_EQ(Requests(mark), 1u) << p;  // the top index only
    }
}

TEST_F(HostileServer, WalkIsBoundedInDepthAndBreadth) {
    // A chain of sub-indexes d/d/d/...: allowed down to 64 levels below the top, refused below that.
    for (int leafDepth : {qor::kMaxIndexDepth, qor::kMaxIndexDepth + 1}) {
        HandTree tree(L"ejh");
        std::wstring sub;
        for (int i = 0; i < leafDepth; ++i) sub += L"d/";
        std::string check = tree.Index(sub, "");
        while (!sub.empty()) {
            sub.resize(sub.size() - 2);
            check = tree.Index(sub, "[info]\r\nc=1\r\np0=d/\r\nm0=" + check + "\r\n");
        }
        LogTail log(UpdateLogPath());
        int expected = leafDepth > qor::kMaxIndexDepth ? static_cast<int>(0x80000059) : 0;
        EXPECT_EQ(RunJob({L"ejh"}), expected) << leafDepth;
        EXPECT_EQ(log.Has(L"层，已停止"), expected != 0) << leafDepth;
    }

    // Up to 10,000 sub-indexes are read (a pair numbered beyond the count is not); a count above that
    // fails the channel before any of them is walked.
    struct Case {
        const char* count;
        int result;
        size_t entries;
    } cases[] = {{"10000", 0, 1},
                 {"10001", static_cast<int>(0x80000059), 0},
                 {"4294967295", static_cast<int>(0x80000059), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        RemoveTree(ExeFolder() + L"update");
        HandTree tree(L"ejh");
        std::string m0 = tree.Index(L"s0/", tree.File(L"s0/", "a", L"zero.dat", "0", "ejh"));
        std::string farCheck = tree.Index(L"far/", tree.File(L"far/", "a", L"far.dat", "far", "ejh"));
        tree.Index(L"", std::string("[info]\r\nc=") + c.count + "\r\np0=s0/\r\nm0=" + m0 +
                            "\r\np10000=far/\r\nm10000=" + farCheck + "\r\n");
        qor::ProgressState progress;
        qor::UpdateJob job(&progress);
        job.channel = L"ejh";
        LogTail log(UpdateLogPath());
        EXPECT_EQ(qor::FetchChannelIndex(job), c.result);
        EXPECT_EQ(log.Has(L"的子索引多于10000个"), c.result != 0);
        ASSERT_EQ(job.entries.size(), c.entries);
        if (c.entries) {
            EXPECT_EQ(job.entries[0].fileName, L"zero.dat");
        }
    }
}

TEST_F(HostileServer, ChannelWalkStaysWithinItsBudget) {
    // Three leaves below a branch: four index files and, with the branch's three keys, six entries.
    HandTree tree(L"ejh");
    std::string info = "[info]\r\nc=3\r\n";
    for (int i = 0; i < 3; ++i) {
        const std::wstring sub = L"s" + std::to_wstring(i) + L"/";
        const std::string check =
            tree.Index(sub, tree.File(sub, "f", L"b" + std::to_wstring(i) + L".dat", "budget", "ejh"));
        info += "p" + std::to_string(i) + "=" + qor::ToUtf8(sub) + "\r\nm" + std::to_string(i) + "=" + check +
                "\r\n";
    }
    tree.Index(L"", info);
    struct Case {
        unsigned long indexes, entries;
        int result;
    } cases[] = {{4, 6, 0}, {3, 6, static_cast<int>(0x80000059)}, {4, 5, static_cast<int>(0x80000059)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.indexes) + " indexes, " + std::to_string(c.entries) + " entries");
        qor::IndexWalkBudget budget;
        budget.indexes = c.indexes;
        budget.entries = c.entries;
        qor::SetIndexWalkBudgetForTesting(budget);
        RemoveTree(ExeFolder() + L"update");
        qor::ProgressState progress;
        qor::UpdateJob job(&progress);
        job.channel = L"ejh";
        LogTail log(UpdateLogPath());
        EXPECT_EQ(qor::FetchChannelIndex(job), c.result);
        EXPECT_EQ(log.Has(L"超出限额"), c.result != 0);
    }
    qor::SetIndexWalkBudgetForTesting(qor::IndexWalkBudget());
}

}  // namespace qortest
