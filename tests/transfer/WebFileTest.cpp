#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/progress/ProgressState.h"
#include "platform/TextConvert.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/PathFolders.h"
#include "transfer/QorWebFile.h"

namespace qortest {

using qor::CQorWebFile;

// The text after the last backslash counts as a file name and is never made into a folder. A path
// that ends in a backslash has no such part, so all of it names folders.
TEST(CreatePathFolders, CreatesEachMissingFolderButNotTheFileName) {
    ScratchFolder dir(L"folders");
    EXPECT_TRUE(qor::CreatePathFolders(dir / L"a\\b\\c\\file.dat"));
    EXPECT_TRUE(FileExists(dir / L"a\\b\\c\\"));
    EXPECT_FALSE(FileExists(dir / L"a\\b\\c\\file.dat"));
    // Present folders and a trailing backslash: nothing more to do.
    EXPECT_TRUE(qor::CreatePathFolders(dir / L"a\\b\\"));
}

// Workers that fetch files of one folder side by side make its folders at the same moment: each
// of them gets its folders, whoever made them. A file in a folder's place is still a failure.
TEST(CreatePathFolders, MakersRacingForTheSameFoldersAllSucceed) {
    ScratchFolder dir(L"folders-race");
    for (int round = 0; round < 20; ++round) {
        const std::wstring path = dir / (L"r" + std::to_wstring(round) + L"\\a\\b\\c\\d\\file.dat");
        std::atomic<bool> go{false};
        std::atomic<int> made{0};
        std::vector<std::thread> makers;
        for (int i = 0; i < 8; ++i)
            makers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                if (qor::CreatePathFolders(path)) ++made;
            });
        go = true;
        for (std::thread& t : makers) t.join();
        EXPECT_EQ(made.load(), 8) << round;
    }
    ASSERT_TRUE(WriteFileBytes(dir / L"plain", "a file"));
    EXPECT_FALSE(qor::CreatePathFolders(dir / L"plain\\x\\file.dat"));
}

TEST(CreatePathFolders, FirstFolderOfAnyLengthIsMadeInRelativeAndAbsolutePaths) {
    ScratchFolder dir(L"folders-first");
    for (const wchar_t* sub : {L"rel", L"abs", L"long"}) ::CreateDirectoryW((dir / sub).c_str(), nullptr);
    // The current folder belongs to the whole process, so it is put back at the end, before dir
    // goes out of scope; Windows does not remove a folder that is some process's current one.
    wchar_t saved[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    // Relative paths resolve against the current folder, as local paths do while a job runs;
    // absolute ones start with a drive, or with "\\?\" and a drive, which are never created.
    ASSERT_TRUE(::SetCurrentDirectoryW((dir / L"rel").c_str()));
    struct Case {
        std::wstring root;
        bool slashes;  // "/" separates too (not behind "\\?\", which takes names as they are)
    } cases[] = {{L"", true}, {dir / L"abs\\", true}, {L"\\\\?\\" + (dir / L"long\\"), false}};
    for (const Case& c : cases) {
        // First folders of one to four letters lie on both sides of the three characters of a
        // drive prefix such as "Z:\", so code that took a prefix by its length alone would miss
        // one of them.
        for (const wchar_t* path :
             {L"a\\f.txt", L"ab\\f.txt", L"abc\\f.txt", L"abcd\\f.txt", L"x\\yz\\f.txt", L"p/q/f.txt"}) {
            if (!c.slashes && std::wstring(path).find(L'/') != std::wstring::npos) continue;
            const std::wstring full = c.root + path;
            SCOPED_TRACE(qor::ToUtf8(full));
            EXPECT_TRUE(qor::CreatePathFolders(full));
            // Keeps the path up to and including its last separator: "x\yz\f.txt" becomes "x\yz\".
            EXPECT_TRUE(FileExists(full.substr(0, full.find_last_of(L"\\/") + 1)));
            EXPECT_FALSE(FileExists(full));
        }
    }
    ::SetCurrentDirectoryW(saved);
}

// A drive is not a folder to create, so the call succeeds without needing the drive to exist. The
// empty path likewise has nothing to make.
TEST(CreatePathFolders, PathWithOnlyADrivePrefixCreatesNothing) {
    EXPECT_TRUE(qor::CreatePathFolders(L"Z:\\file-that-is-not-made.dat"));
    EXPECT_FALSE(FileExists(L"Z:\\file-that-is-not-made.dat"));
    EXPECT_TRUE(qor::CreatePathFolders(L""));
}

TEST(CreatePathFolders, FailsWhenAFolderCannotBeMade) {
    ScratchFolder dir(L"folders-fail");
    WriteFileBytes(dir / L"plain", "x");  // a file where a folder is needed
    EXPECT_FALSE(qor::CreatePathFolders(dir / L"plain\\sub\\file.dat"));
    EXPECT_FALSE(FileExists(dir / L"plain\\sub"));
}

TEST(QorWebFile, OpenCreatesMissingFoldersAndReplacesAnExistingFile) {
    ScratchFolder dir(L"webfile-open");
    CQorWebFile file;
    file.path = dir / L"x\\y\\body.dat";
    ASSERT_EQ(S_OK, file.Open());
    EXPECT_EQ(S_OK, file.Write("0123456789", 10));
    EXPECT_EQ(S_OK, file.Close());
    EXPECT_EQ("0123456789", ReadFileBytes(file.path));

    // The old contents are longer than the new ones, 100 bytes against 10, so any part that
    // survived would show in the final comparison.
    WriteFileBytes(file.path, std::string(100, 'z'));
    ASSERT_EQ(S_OK, file.Open());
    // Others may read the file while it is being written.
    EXPECT_EQ("", ReadFileBytes(file.path));
    EXPECT_EQ(S_OK, file.Write("abcdefghij", 10));
    file.Close();
    EXPECT_EQ("abcdefghij", ReadFileBytes(file.path));
}

// Two kinds of failure stay distinct: E_FAIL when the folders cannot be made, and a Win32 error
// wrapped in an HRESULT when opening the file itself fails.
TEST(QorWebFile, OpenFailsWithoutMakingAFileWhenTheFolderCannotBeMade) {
    ScratchFolder dir(L"webfile-nofolder");
    WriteFileBytes(dir / L"plain", "x");
    CQorWebFile file;
    file.path = dir / L"plain\\sub\\body.dat";
    EXPECT_EQ(E_FAIL, file.Open());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(FileExists(file.path));
    // An existing folder in the file's place: the system's error.
    file.path = dir.Path();
    HRESULT hr = file.Open();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(E_FAIL, hr);
    EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr));
}

// After ten bytes and a seek to 4, Close ends the file at offset 4 and "0123" remains. A caller
// that seeks back must therefore move to the intended end before closing.
TEST(QorWebFile, CloseCutsTheFileAtTheWritePosition) {
    ScratchFolder dir(L"webfile-seek");
    CQorWebFile file;
    file.path = dir / L"cut.dat";
    ASSERT_EQ(S_OK, file.Open());
    EXPECT_EQ(S_OK, file.Write("0123456789", 10));
    EXPECT_EQ(S_OK, file.Seek(4));
    EXPECT_EQ(S_OK, file.Close());
    EXPECT_EQ("0123", ReadFileBytes(file.path));
}

// Close may be called without a matching Open, so clean-up code needs no test of its own.
TEST(QorWebFile, WithoutAnOpenFileWritesFailAndCloseIsHarmless) {
    CQorWebFile file;
    EXPECT_EQ(S_OK, file.Close());
    EXPECT_TRUE(FAILED(file.Write("abc", 3)));
    EXPECT_TRUE(FAILED(file.Seek(0)));
}

TEST(QorWebFile, CancelFlagFailsWriteAfterWritingAndFailsProgress) {
    ScratchFolder dir(L"webfile-cancel");
    std::atomic<bool> cancel{false};
    qor::ProgressState root;
    CQorWebFile file;
    file.path = dir / L"c.dat";
    file.progress = &root;
    file.cancelFlag = &cancel;
    ASSERT_EQ(S_OK, file.Open());

    EXPECT_EQ(S_OK, file.SetProgress(0.25));
    EXPECT_DOUBLE_EQ(0.25, root.Fraction());
    EXPECT_EQ(S_OK, file.Write("ab", 2));

    cancel = true;
    // The flag is looked at after the bytes are written, so E_FAIL here tells the caller to stop
    // and does not mean the data was lost.
    EXPECT_EQ(E_FAIL, file.Write("cd", 2));  // written all the same
    EXPECT_EQ(E_FAIL, file.SetProgress(0.75));
    // SetProgress looks at the flag before it stores anything, hence the fraction stays at 0.25
    // and not 0.75.
    EXPECT_DOUBLE_EQ(0.25, root.Fraction());
    file.Close();
    EXPECT_EQ("abcd", ReadFileBytes(file.path));
}

// The progress pointer is optional; without one the call still reports success.
TEST(QorWebFile, ProgressWithoutARecordIsAccepted) {
    CQorWebFile file;
    EXPECT_EQ(S_OK, file.SetProgress(0.5));
}

}  // namespace qortest
