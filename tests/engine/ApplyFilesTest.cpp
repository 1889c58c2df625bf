/*
 * Puts staged files over real files on disk and checks the result code, the bytes, the side copies
 * and the log lines. The first tests call qor::ReplaceFile on one file, where 0 means in place, 1
 * means queued for the next restart, and a negative HRESULT means failure. The later ones hand a
 * job's entries to qor::ApplyChannelFiles, which goes through them in order. The tests share two
 * things that outlive a test body, the stop request and the system's list of pending renames, so
 * the fixture cleans both up.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/ApplyFiles.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/EngineTestSupport.h"

namespace qortest {

namespace {

class ApplyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        // The folder is named after the running test and is relative, so it resolves only while
        // the current directory is the program's folder, as set just above.
        dir_ = L"apply_" + qor::FromAnsi(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since several tests count the
        // names in this folder.
        RemoveTree(dir_);
        ::CreateDirectoryW(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        // The stop request belongs to no job object, so without this it would carry over into the
        // next test.
        qor::ClearStopRequest();
        // Drops the entries that locked or loaded files added to the system's list; otherwise the
        // next restart would still act on these test paths.
        ForgetPendingRenamesUnder(dir_ + L"\\");
        RemoveTree(dir_);
    }
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }
    std::wstring FullPath(const std::wstring& name) const { return ExeFolder() + Path(name); }

    // Names beside `name` of the form name.{GUID}.
    std::vector<std::wstring> GuidNamesBeside(const std::wstring& folder, const std::wstring& name) const {
        std::vector<std::wstring> out;
        // A braced GUID has 38 characters and the dot adds one, hence 39: for mod.dll (7) a match
        // is 46 long. Only length, prefix and closing brace are compared, not the digits between.
        for (const std::wstring& n : ListNames(folder))
            if (n.size() == name.size() + 39 && n.compare(0, name.size() + 2, name + L".{") == 0 &&
                n.back() == L'}')
                out.push_back(n);
        return out;
    }

    std::wstring dir_;
};

}  // namespace

TEST_F(ApplyFiles, ReplaceOverwritesAndCreatesFoldersWithoutLeftovers) {
    WriteWithFolders(Path(L"new.bin"), "new content");
    WriteWithFolders(Path(L"dest\\a.dll"), "old");
    EXPECT_EQ(qor::ReplaceFile(Path(L"new.bin"), Path(L"dest\\a.dll")), 0);
    EXPECT_EQ(ReadFileBytes(Path(L"dest\\a.dll")), "new content");
    EXPECT_EQ(ListNames(Path(L"dest")).size(), 1u);  // no temporary or aside copy left

    // Neither fresh nor deeper exists yet, so the replacement has to create both levels.
    EXPECT_EQ(qor::ReplaceFile(Path(L"new.bin"), Path(L"fresh\\deeper\\b.dll")), 0);
    EXPECT_EQ(ReadFileBytes(Path(L"fresh\\deeper\\b.dll")), "new content");
    EXPECT_EQ(ReadFileBytes(Path(L"new.bin")), "new content");  // the staging copy stays
}

TEST_F(ApplyFiles, ReplaceReportsMissingSourceAndEmptyPaths) {
    WriteWithFolders(Path(L"dest.dll"), "old");
    // 0x80070002 is the HRESULT for Windows error 2, file not found. The cast is needed because
    // the literal is unsigned and the result is a signed int.
    EXPECT_EQ(qor::ReplaceFile(Path(L"gone.bin"), Path(L"dest.dll")), static_cast<int>(0x80070002));
    EXPECT_EQ(qor::ReplaceFile(L"", Path(L"dest.dll")), static_cast<int>(E_FAIL));
    EXPECT_EQ(qor::ReplaceFile(Path(L"dest.dll"), L""), static_cast<int>(E_FAIL));
    // Still the old bytes after a missing source and an empty one: neither failure touched the
    // destination.
    EXPECT_EQ(ReadFileBytes(Path(L"dest.dll")), "old");
}

TEST_F(ApplyFiles, LoadedLibraryIsRenamedAsideHiddenAndReplaced) {
    ASSERT_TRUE(::CopyFileW(FixturePath(L"ver_2_0_0_0.dll").c_str(), Path(L"mod.dll").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(FixturePath(L"ver_2_0_0_2.dll").c_str(), Path(L"staged.dll").c_str(), FALSE));
    FileHolder holder(L"load", FullPath(L"mod.dll"));
    ASSERT_TRUE(holder.Held());
    // Windows refuses to overwrite a loaded library but lets it be renamed. This failing copy
    // proves the test really reaches the rename path.
    ASSERT_FALSE(::CopyFileW(Path(L"staged.dll").c_str(), Path(L"mod.dll").c_str(), FALSE));  // really in use

    EXPECT_EQ(qor::ReplaceFile(Path(L"staged.dll"), Path(L"mod.dll")), 0);
    EXPECT_EQ(ReadFileBytes(Path(L"mod.dll")), ReadFileBytes(Path(L"staged.dll")));
    std::vector<std::wstring> aside = GuidNamesBeside(dir_, L"mod.dll");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(::GetFileAttributesW(Path(aside[0]).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // A pending rename with an empty target means deletion at restart. Paths are compared by their
    // ending because the test's own path is relative.
    bool queuedForDeletion = false;
    for (const auto& pair : PendingRenames())
        if (EndsWithPath(pair.first, Path(aside[0])) && pair.second.empty()) queuedForDeletion = true;
    EXPECT_TRUE(queuedForDeletion);
}

TEST_F(ApplyFiles, FileLockedAgainstRenamingIsQueuedForTheNextRestart) {
    WriteWithFolders(Path(L"data.dat"), "old");
    WriteWithFolders(Path(L"staged.dat"), "new");
    FileHolder holder(L"lock", FullPath(L"data.dat"));
    ASSERT_TRUE(holder.Held());

    // The lock blocks renaming too, so the new content can only wait beside the file under a GUID
    // name.
    EXPECT_EQ(qor::ReplaceFile(Path(L"staged.dat"), Path(L"data.dat")), 1);
    EXPECT_EQ(ReadFileBytes(Path(L"data.dat")), "old");  // untouched until the restart
    std::vector<std::wstring> pending = GuidNamesBeside(dir_, L"data.dat");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Path(pending[0])), "new");
    // Unlike the aside copy of a loaded library, this entry needs a target: the waiting copy must
    // move over data.dat.
    bool queued = false;
    for (const auto& pair : PendingRenames())
        if (EndsWithPath(pair.first, Path(pending[0])) && EndsWithPath(pair.second, Path(L"data.dat")))
            queued = true;
    EXPECT_TRUE(queued);
}

namespace {
// Fills in just the two paths; the entry's other fields keep their defaults.
qor::IndexEntry Staged(const std::wstring& staging, const std::wstring& local) {
    qor::IndexEntry e;
    e.stagingPath = staging;
    e.localPath = local;
    return e;
}
}  // namespace

TEST_F(ApplyFiles, ChannelStopsAtTheFirstFileThatCannotBePutInPlace) {
    WriteWithFolders(Path(L"s1"), "one");
    WriteWithFolders(Path(L"s3"), "three");
    WriteWithFolders(Path(L"f3.dll"), "old three");
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    // s2-removed is never written, so the second entry fails between two that could succeed.
    // f1.dll then shows that earlier work stays, and f3.dll that nothing after the failure is
    // applied.
    job.entries = {Staged(Path(L"s1"), Path(L"f1.dll")), Staged(Path(L"s2-removed"), Path(L"f2.dll")),
                   Staged(Path(L"s3"), Path(L"f3.dll"))};
    LogTail log(UpdateLogPath());
    EXPECT_EQ(qor::ApplyChannelFiles(job), static_cast<int>(0x80070002));
    EXPECT_EQ(ReadFileBytes(Path(L"f1.dll")), "one");
    EXPECT_FALSE(FileExists(Path(L"f2.dll")));
    EXPECT_EQ(ReadFileBytes(Path(L"f3.dll")), "old three");
    EXPECT_TRUE(log.Has(L"更新文件：" + Path(L"f1.dll") + L" 成功"));
    // The log prints the same code as signed decimal: 0x80070002 is 2147942402, and minus
    // 4294967296 that gives -2147024894.
    EXPECT_TRUE(log.Has(L"更新文件：" + Path(L"f2.dll") + L" 失败，错误码:-2147024894。"));
    EXPECT_FALSE(log.Has(L"更新成功，已升级到最新版本"));
}

TEST_F(ApplyFiles, LockedFileIsLoggedAsNeedingARestartAndTheChannelGoesOn) {
    WriteWithFolders(Path(L"locked.dat"), "old");
    WriteWithFolders(Path(L"s1"), "new locked");
    WriteWithFolders(Path(L"s2"), "next");
    FileHolder holder(L"lock", FullPath(L"locked.dat"));
    ASSERT_TRUE(holder.Held());
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    // The locked file comes first, so next.dat can only arrive if the channel carries on past it.
    job.entries = {Staged(Path(L"s1"), Path(L"locked.dat")), Staged(Path(L"s2"), Path(L"next.dat"))};
    LogTail log(UpdateLogPath());
    // The result is 0 although one file is merely queued: needing a restart does not count as a
    // failure.
    EXPECT_EQ(qor::ApplyChannelFiles(job), 0);
    EXPECT_TRUE(log.Has(L"更新文件：" + Path(L"locked.dat") + L" 失败，此文件需重启。"));
    EXPECT_EQ(ReadFileBytes(Path(L"next.dat")), "next");
    EXPECT_TRUE(log.Has(L"更新成功，已升级到最新版本"));
}

// A run killed between the copy and the rename leaves a whole copy beside the file: the next run
// removes it before it puts anything in place, but keeps a copy the system is to move over the file
// at the next restart, and anything that is not a name of its own.
TEST_F(ApplyFiles, CopiesLeftByAKilledRunAreRemovedBeforeApplying) {
    WriteWithFolders(Path(L"locked.dat"), "old");
    WriteWithFolders(Path(L"s0"), "queued");
    FileHolder holder(L"lock", FullPath(L"locked.dat"));
    ASSERT_TRUE(holder.Held());
    // Leaves a genuine queued copy whose name has the same form as a leftover; what sets it apart
    // is its entry among the pending renames.
    ASSERT_EQ(qor::ReplaceFile(Path(L"s0"), Path(L"locked.dat")), 1);
    const std::vector<std::wstring> queued = GuidNamesBeside(dir_, L"locked.dat");
    ASSERT_EQ(queued.size(), 1u);

    const wchar_t guid[] = L"{0F8C2A51-9B3D-4E7A-A1C2-3D4E5F60718A}";
    const std::wstring left = std::wstring(L"a.dll.") + guid;
    // Near misses, in order: no GUID in the braces, a last group of 11 digits instead of 12, a
    // file that is not among the job's entries, and text after the closing brace.
    const std::vector<std::wstring> kept = {
        L"a.dll.{not-a-guid}", L"a.dll.{0F8C2A51-9B3D-4E7A-A1C2-3D4E5F60718}", std::wstring(L"b.dll.") + guid,
        std::wstring(L"a.dll.") + guid + L".txt"};
    WriteWithFolders(Path(left), "a whole copy");
    for (const std::wstring& name : kept) WriteWithFolders(Path(name), "not ours");
    WriteWithFolders(Path(L"s1"), "new a");
    WriteWithFolders(Path(L"s2"), "new locked");
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    job.entries = {Staged(Path(L"s1"), Path(L"a.dll")), Staged(Path(L"s2"), Path(L"locked.dat"))};
    LogTail log(UpdateLogPath());
    EXPECT_EQ(qor::ApplyChannelFiles(job), 0);
    EXPECT_FALSE(FileExists(Path(left)));
    EXPECT_TRUE(log.Has(L"删除上次升级未完成时留下的副本：" + FullPath(left)));
    for (const std::wstring& name : kept) EXPECT_TRUE(FileExists(Path(name))) << qor::ToUtf8(name);
    EXPECT_EQ(ReadFileBytes(Path(L"a.dll")), "new a");
    // The queued copy survives with its first content, even though the same run applies s2 to
    // locked.dat.
    EXPECT_EQ(ReadFileBytes(Path(queued[0])), "queued");
}

TEST_F(ApplyFiles, StopRequestedChangesNoFurtherFile) {
    WriteWithFolders(Path(L"s1"), "one");
    WriteWithFolders(Path(L"f1.dll"), "old");
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    job.entries = {Staged(Path(L"s1"), Path(L"f1.dll"))};
    // The staged file exists and f1.dll is not locked, so the stop request alone can keep the old
    // content in place.
    qor::RequestStop();
    EXPECT_EQ(qor::ApplyChannelFiles(job), qor::kStopRequestedResult);
    EXPECT_EQ(ReadFileBytes(Path(L"f1.dll")), "old");
}

}  // namespace qortest
