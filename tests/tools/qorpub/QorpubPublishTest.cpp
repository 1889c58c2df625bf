// qorpub.exe publishing as a release engineer meets it: entries it leaves out with a warning (or
// stops on with --strict), what it refuses and why, a failed run that leaves the served tree as it
// was, the range of an option it refuses, and no log folder beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TestPaths.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"

namespace qortest {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs qorpub.exe as a child process on a private folder named after the test. The source starts
// with two files, a.dll in its root and base.rules in "rules", so a plain split run writes three
// indexes and reports two files.
class QorpubPublish : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t cwd[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, cwd);
        root_ = std::wstring(cwd) + L"\\qorpub_publish_" +
                qor::FromAnsi(::testing::UnitTest::GetInstance()->current_test_info()->name());
        RemoveTree(root_);
        Write(L"src\\a.dll", "a module");
        Write(L"src\\rules\\base.rules", "allow 127.0.0.1\n");
    }
    void TearDown() override { RemoveTree(root_); }

    // The assertions end only this helper, not the test that calls it, so a failed write shows up
    // as a failure while the test goes on.
    void Write(const std::wstring& relative, const std::string& bytes) {
        ASSERT_TRUE(qor::CreatePathFolders(root_ + L"\\" + relative));
        ASSERT_TRUE(WriteFileBytes(root_ + L"\\" + relative, bytes));
    }
    // Quoted for a command line, where the working folder may hold spaces. Calls to the Windows
    // API need the bare path and build it from root_ themselves.
    std::wstring Path(const std::wstring& relative) const { return L"\"" + root_ + L"\\" + relative + L"\""; }
    std::wstring ChannelFolder() const { return qor::ChannelFolder(root_ + L"\\out", L"ch"); }
    // Publishes with --split, so the expected paths in the tests begin with "_root/", "rules/" or
    // "many/". Both folders are given relative to root_.
    ProgramOutput Publish(const std::wstring& options, const std::wstring& out = L"out") {
        return RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE),
                                         options + L" --split " + Path(L"src") + L" ch " + Path(out));
    }
    // Every file of the served tree with its bytes.
    std::map<std::string, std::string> Served() const {
        // Keys are the listed paths relative to the channel folder. Taking this map before and
        // after a run shows whether the run changed, added or removed a file; empty folders do not
        // appear in it.
        std::map<std::string, std::string> files;
        for (const std::string& path : qor::ListChannelFiles(ChannelFolder()))
            files[path] = ReadFileBytes(ChannelFolder() + qor::FromUtf8(path));
        return files;
    }

    void Many(size_t count);
    void Layout(size_t* flat, size_t* folders) const;

    std::wstring root_;
};

TEST_F(QorpubPublish, AnUnreadableEntryIsLeftOutWithAWarningOrStopsAStrictRun) {
    Write(L"src\\locked.dat", "held by another program");
    // Share mode 0 makes any other open of the file fail while this handle lives, in the child
    // process too. The handle is closed at the end of the test body, before TearDown removes the
    // tree.
    qor::UniqueFile held(::CreateFileW((root_ + L"\\src\\locked.dat").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);

    const ProgramOutput strict = Publish(L"--strict");
    EXPECT_EQ(1u, strict.code) << strict.output;
    EXPECT_TRUE(Contains(strict.output, "qorpub: warning: cannot be read (")) << strict.output;
    EXPECT_TRUE(Contains(strict.output, "--strict: 1 entries cannot be published")) << strict.output;
    // The strict run stops before it writes anything to the output.
    EXPECT_TRUE(Served().empty());

    const ProgramOutput run = Publish(L"");
    EXPECT_EQ(0u, run.code) << run.output;
    EXPECT_TRUE(Contains(run.output, "left out: " + qor::ToUtf8(root_) + "\\src\\locked.dat")) << run.output;
    // The locked file is not counted: a.dll and base.rules remain.
    EXPECT_TRUE(Contains(run.output, "channel ch: 2 files")) << run.output;
}

TEST_F(QorpubPublish, RefusalsNameTheirReasonAndAFailedRunLeavesTheServedTreeAsItWas) {
    ASSERT_EQ(0u, Publish(L"").code);
    const std::map<std::string, std::string> served = Served();
    ASSERT_FALSE(served.empty());

    // Declared outside the rows because the last one opens the file in its prepare step, and the
    // handle must stay open while qorpub runs afterwards.
    qor::UniqueFile held;
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::wstring out;
        std::string says;
    };
    // The rows run in this order on one tree and build on each other: the third deletes the
    // big.bin the second made, and the fourth deletes the blocking "zz" of the third. Moving or
    // dropping a row changes what the next one meets.
    const Row rows[] = {
        {"an output folder inside the source", [] {}, L"src\\www",
         "the output folder is inside the source folder"},
        {"a file past what a client unpacks",
         [this] {
             // Closed when this step returns, so qorpub can open the file and refuses it for its
             // size alone.
             qor::UniqueFile big(::CreateFileW((root_ + L"\\src\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
             LARGE_INTEGER size;
             // One byte past the limit: 67,108,864 + 1. Setting the end of the file gives it this
             // length without writing the content.
             size.QuadPart = (64LL << 20) + 1;
             ASSERT_TRUE(::SetFilePointerEx(big.Get(), size, nullptr, FILE_BEGIN) &&
                         ::SetEndOfFile(big.Get()));
         },
         L"out", "larger than the 64 MiB a client unpacks: "},
        // A new folder whose server folder cannot be made: its streams fail after others were written.
        {"a write that fails part-way",
         [this] {
             ::DeleteFileW((root_ + L"\\src\\big.bin").c_str());
             Write(L"src\\zz\\new.txt", "new");
             // The changed module gives the run a new stream and a new index outside "zz" too, so
             // there is something to take back.
             Write(L"src\\a.dll", "a module, changed");
             // A file and a folder cannot share a name, so the folder for the new streams cannot
             // be made here.
             Write(L"out\\dravo\\2011\\addval\\ch\\zz", "a file where the folder must go");
         },
         L"out", "cannot write "},
        // The top index goes in place last: the sub-indexes renamed before it are put back, and no
        // temporary file stays.
        {"a top index held open so it cannot be replaced",
         [this, &held] {
             ::DeleteFileW((ChannelFolder() + L"zz").c_str());
             // Sharing for reading but not for deletion blocks replacing the index, while Served()
             // can still read it.
             held.Reset(::CreateFileW((ChannelFolder() + L"indexch.dat").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
             ASSERT_TRUE(held);
         },
         L"out", "cannot put in place "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // Taken after the prepare step, so a blocking file placed in the served tree counts as
        // part of the state to keep.
        std::map<std::string, std::string> before = Served();
        const ProgramOutput run = Publish(L"", row.out);
        EXPECT_EQ(1u, run.code) << run.output;
        EXPECT_TRUE(Contains(run.output, row.says)) << run.output;
        const std::map<std::string, std::string> after = Served();
        // This pass finds new and changed files, the next one files that are gone. Testing count()
        // first keeps at() from throwing for a new file.
        for (const auto& f : after)
            EXPECT_TRUE(before.count(f.first) && before.at(f.first) == f.second)
                << "changed or new: " << f.first;
        for (const auto& f : before) EXPECT_TRUE(after.count(f.first)) << "gone: " << f.first;
        // The refused output folder is not even created; the check holds for the other rows as
        // well, which do not use it.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((root_ + L"\\src\\www").c_str()));
    }
    held.Reset();
    ::DeleteFileW((ChannelFolder() + L"zz").c_str());
}

TEST_F(QorpubPublish, AnOptionOutOfRangeNamesItsRange) {
    struct Row {
        std::wstring options;
        std::string says;
    };
    // Each value lies just outside its range: 0 and 3651 for 1 to 3650, -1 for a sequence, four
    // folders where three are allowed. No key file "k" is made, and the range is still what the
    // run reports.
    const Row rows[] = {
        {L"--sign k --expires-days 0", "--expires-days takes a whole number of days from 1 to 3650"},
        {L"--sign k --expires-days 3651", "--expires-days takes a whole number of days from 1 to 3650"},
        {L"--sign k --sequence -1", "--sequence takes a whole number from 0 to"},
        {L"--previous a --previous b --previous c --previous d", "--previous is given at most 3 times"},
    };
    for (const Row& row : rows) {
        const ProgramOutput run = Publish(row.options);
        // Exit code 2 marks a wrong command line, with the usage text; a run that starts and fails
        // ends with 1.
        EXPECT_EQ(2u, run.code) << run.output;
        EXPECT_TRUE(Contains(run.output, "qorpub: " + row.says)) << run.output;
        EXPECT_TRUE(Contains(run.output, "usage: qorpub")) << run.output;
    }
}

// Three releases of a library that changes a little each time, published into one output: the
// history gives patches, and prune removes what only older releases name.
TEST_F(QorpubPublish, PruneRemovesWhatOnlyOlderReleasesNameAndADryRunOnlyLists) {
    std::string library = NoiseBytes(200000, 1);
    // Each round publishes the current bytes and then changes them for the next, so every release
    // differs from the one before it and the history has something to patch.
    for (unsigned release = 1; release <= 3; ++release) {
        Write(L"src\\a.dll", library);
        const ProgramOutput run = Publish(L"");
        ASSERT_EQ(0u, run.code) << run.output;
        library = ChangedBytes(library, release + 1);
    }
    // Three indexes, the rules file once, the library's three streams, its patches 2-1, 3-2 and 3-1.
    const size_t all = qor::ListChannelFiles(ChannelFolder()).size();
    ASSERT_EQ(10u, all);
    auto prune = [&](const std::wstring& options) {
        return RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE),
                                         L"prune " + options + L" " + Path(L"out") + L" ch");
    };
    // `listed` is the number of files the run names, `left` the number of files in the channel
    // folder afterwards.
    struct Row {
        std::wstring options;
        size_t listed, left;
        std::string says;
    };
    // The rows act on one output in turn. The dry run names 3 files and leaves 10. Keeping two
    // releases drops only the library's first stream, leaving 9. Keeping one drops the second
    // stream and patch 2-1, leaving 7, and a repeat finds nothing more to remove.
    const Row rows[] = {
        {L"--keep 1 --dry-run", 3, all, "qorpub: 3 streams and patches would go, "},
        {L"--keep 2", 1, all - 1, "qorpub: 1 streams and patches removed, "},
        {L"--keep 1", 2, all - 3, "qorpub: 2 streams and patches removed, "},
        {L"--keep 1", 0, all - 3, "qorpub: 0 streams and patches removed, 0 bytes freed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qor::ToUtf8(row.options));
        const ProgramOutput run = prune(row.options);
        EXPECT_EQ(0u, run.code) << run.output;
        EXPECT_TRUE(Contains(run.output, row.says)) << run.output;
        size_t listed = 0;
        // Counts the word in the lines that name files, but also in the closing "removed" of a
        // real run, hence the extra 1 below; a dry run closes with "would go". The search is
        // case-sensitive, so "Removes" in this test's own folder name does not count.
        for (size_t at = run.output.find("remove"); at != std::string::npos;
             at = run.output.find("remove", at + 1))
            ++listed;
        EXPECT_EQ(row.listed + (row.options.find(L"dry") == std::wstring::npos ? 1 : 0), listed)
            << run.output;
        EXPECT_EQ(row.left, qor::ListChannelFiles(ChannelFolder()).size());
        qor::PublishedTree tree;
        // Reads the tree back after each prune: no faults means that nothing an index still names
        // was removed.
        ASSERT_TRUE(qor::ReadPublishedTree(ChannelFolder(), L"ch", &tree));
        EXPECT_TRUE(tree.faults.empty());
    }
    EXPECT_EQ(2u, prune(L"--keep 0").code);
    EXPECT_TRUE(
        Contains(prune(L"--keep 0").output, "--keep takes a whole number of releases from 1 to 999999"));
}

// The folder "many" with `count` files: flat up to kFlatServerFolderStreams, spread past it.
void QorpubPublish::Many(size_t count) {
    // Starts from an empty folder, so a smaller count really shrinks it. Names and contents depend
    // on the number alone, so the files two calls have in common are the same.
    RemoveTree(root_ + L"\\src\\many");
    for (size_t i = 0; i < count; ++i)
        Write(L"src\\many\\f" + std::to_wstring(i) + L".txt", std::to_string(i));
}

// Files of the served tree directly in "many/" (streams lying flat) and the folders below it.
void QorpubPublish::Layout(size_t* flat, size_t* folders) const {
    const qor::ChannelListing listing = qor::ListChannel(ChannelFolder());
    *flat = 0;
    // Each comparison adds 0 or 1. "many/ab12..." counts, "many/ab/ab12..." has a second slash and
    // does not, and the folder's index is no stream.
    for (const std::string& path : listing.files)
        *flat += path.compare(0, 5, "many/") == 0 && path.find('/', 5) == std::string::npos &&
                 path != "many/index.dat";
    *folders = 0;
    // The length test leaves out "many/" itself.
    for (const std::string& path : listing.folders)
        *folders += path.compare(0, 5, "many/") == 0 && path.size() > 5;
}

// A channel that grows past the flat limit and shrinks below it again: each prune removes the
// streams of the layout left behind, and the folders it empties, and the tree stays whole.
TEST_F(QorpubPublish, PruneFollowsAFolderFromFlatToSpreadAndBack) {
    const size_t kFlat = qor::kFlatServerFolderStreams;
    auto prune = [&](const std::wstring& options) {
        return RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE),
                                         L"prune " + options + L" " + Path(L"out") + L" ch --keep 1");
    };
    struct Row {
        size_t files;
        std::wstring options;
        std::string says;
        size_t flat;  // streams left lying flat in "many/"
    };
    // The rows continue one channel. Going from the limit to one more moves each stream into a
    // sub-folder, so the flat copies, as many as the limit, become removable; the dry run leaves
    // them and the next row removes them. Dropping to one below the limit makes the streams flat
    // again, and the limit + 1 spread ones go.
    const Row rows[] = {
        {kFlat, L"", "qorpub: 0 streams and patches removed", kFlat},
        {kFlat + 1, L"--dry-run", "qorpub: " + std::to_string(kFlat) + " streams and patches would go",
         kFlat},
        {kFlat + 1, L"", "qorpub: " + std::to_string(kFlat) + " streams and patches removed", 0},
        {kFlat - 1, L"", "qorpub: " + std::to_string(kFlat + 1) + " streams and patches removed", kFlat - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files);
        Many(row.files);
        ASSERT_EQ(0u, Publish(L"").code);
        const bool spread = row.files > kFlat;
        const ProgramOutput run = prune(row.options);
        EXPECT_EQ(0u, run.code) << run.output;
        EXPECT_TRUE(Contains(run.output, row.says)) << run.output;
        size_t flat = 0, folders = 0;
        Layout(&flat, &folders);
        EXPECT_EQ(row.flat, flat);
        // Two hex digits allow at most 256 sub-folders; more than 100 shows a real spread. After
        // the return to flat, no sub-folder may remain, even an empty one.
        if (spread)
            EXPECT_LT(100u, folders);
        else
            EXPECT_EQ(0u, folders);
        qor::PublishedTree tree;
        ASSERT_TRUE(qor::ReadPublishedTree(ChannelFolder(), L"ch", &tree));
        EXPECT_TRUE(tree.faults.empty());
        // The two files of SetUp are listed beside those in "many".
        EXPECT_EQ(row.files + 2, tree.locals.size());
        for (const auto& local : tree.locals) {
            const std::string check = local.second.substr(local.second.size() - 32);
            if (local.first.compare(0, 5, L"many\\") == 0) {
                // For a check value starting "3f" this is "many/3f/3f..." when spread and
                // "many/3f..." when flat.
                EXPECT_EQ("many/" + (spread ? check.substr(0, 2) + "/" : "") + check, local.second);
            }
        }
    }
}

// A run that would spread a folder fails at its last stream: the streams and the sub-folders it
// wrote before go again.
TEST_F(QorpubPublish, AFailedRunThatSpreadsAFolderLeavesNoNewFolders) {
    // Publishing exactly at the limit first gives a flat folder, so the second run has to move to
    // the spread layout and make its sub-folders anew.
    Many(qor::kFlatServerFolderStreams);
    ASSERT_EQ(0u, Publish(L"").code);
    Many(qor::kFlatServerFolderStreams + 10);
    const std::string last = "the last file of many";
    Write(L"src\\many\\zz.txt", last);
    // Works out the check value in advance, because its first two digits name the sub-folder this
    // stream needs. A file put under that name below makes creating the folder fail.
    const std::wstring check = qor::ComputeBytesCheck(last.data(), last.size(), L"zz.txt");
    Write(L"out\\dravo\\2011\\addval\\ch\\many\\" + check.substr(0, 2), "a file where its folder must go");
    const std::map<std::string, std::string> before = Served();
    // Served() lists only files, so folders are compared separately; otherwise an empty sub-folder
    // left by the failed run would go unnoticed.
    const std::vector<std::string> folders = qor::ListChannel(ChannelFolder()).folders;

    const ProgramOutput run = Publish(L"");
    EXPECT_EQ(1u, run.code) << run.output;
    EXPECT_TRUE(Contains(run.output, "cannot write ")) << run.output;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of the whole tree.
    EXPECT_TRUE(Served() == before);
    EXPECT_EQ(folders, qor::ListChannel(ChannelFolder()).folders);
}

TEST_F(QorpubPublish, ALargeTreeShowsItsProgress) {
    // With the two files of SetUp this makes 1,001.
    for (unsigned i = 0; i < 999; ++i) Write(L"src\\many\\f" + std::to_wstring(i) + L".txt", "12345");
    const ProgramOutput run = Publish(L"");
    ASSERT_EQ(0u, run.code) << run.output;
    // 1,001 files: a line after the thousandth.
    EXPECT_TRUE(Contains(run.output, "qorpub: 1000 of 1001 files, ")) << run.output;
    EXPECT_TRUE(Contains(run.output, "qorpub: channel ch: 1001 files")) << run.output;
}

TEST_F(QorpubPublish, WritesNoLogFolderBesideItself) {
    std::wstring exe = WindowsPath(QOR_QORPUB_EXE);
    const std::wstring log = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"log";
    ::RemoveDirectoryW(log.c_str());  // one an earlier build left, when empty
    // RemoveDirectoryW removes only an empty folder, so a log folder with files in it stops the
    // test here instead of being blamed on the runs below.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(log.c_str()));
    ASSERT_EQ(0u, Publish(L"").code);
    // An unsigned tree does not verify; the run still goes as far as logging could.
    const ProgramOutput verify = RunProgramCapturingOutput(exe, L"verify " + Path(L"out") + L" ch");
    EXPECT_TRUE(Contains(verify.output, "no manifest")) << verify.output;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(log.c_str()));
}

}  // namespace
}  // namespace qortest
