#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "engine/EntryEvaluation.h"
#include "engine/IndexEntries.h"
#include "foundation/ini/IniDocument.h"
#include "index/EntryLocalPath.h"
#include "platform/FileVersion.h"
#include "platform/TextFormat.h"
#include "tests/engine/EngineTestSupport.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"

namespace qortest {

using qor::IndexEntry;

namespace {

// Each test works in a folder of its own below the program folder, which is the current directory
// (entries' local paths are relative, as they are while a job runs).
class EntryEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        dir_ = L"eval_" +
               std::wstring(qor::FromAnsi(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        RemoveTree(dir_);
        ::CreateDirectoryW(dir_.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(dir_); }
    std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }
    // Fills just the fields the comparison tests need. In the cases below, mode 3 compares CRCs,
    // mode 0 compares versions first, and mode 5 asks no more than that a file exists.
    IndexEntry Entry(const std::wstring& name, int mode, uint32_t crc,
                     const std::wstring& version = L"") const {
        IndexEntry e;
        e.fileName = name;
        e.localFolder = dir_;
        e.localPath = Path(name);
        e.compareMode = mode;
        e.crc = crc;
        e.version = version;
        return e;
    }
    std::wstring dir_;
};

// The expected value comes straight from zlib, starting at its initial CRC of 0.
uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

TEST(ParseVersionText, ReadsFourFieldsAndRestartsWhenDotsRunOut) {
    struct Case {
        const wchar_t* text;
        uint32_t ms, ls;
    } cases[] = {
        {L"5.1.2600.3", (5u << 16) | 1, (2600u << 16) | 3},
        {L"2.0.0.1", 2u << 16, 1},
        {L"1.2", (1u << 16) | 2, (1u << 16) | 2},
        {L"7", (7u << 16) | 7, (7u << 16) | 7},
        {L"70000.1.2.3", ((70000u & 0xFFFF) << 16) | 1, (2u << 16) | 3},
        {L"", 0, 0},
    };
    for (const Case& c : cases) {
        qor::FileVersion v = qor::ParseVersionText(c.text);
        EXPECT_EQ(v.ms, c.ms) << qor::ToUtf8(c.text);
        EXPECT_EQ(v.ls, c.ls) << qor::ToUtf8(c.text);
    }
}

TEST(FormatVersion, WritesTheFourFieldsInDecimalAsParseVersionTextReadsThem) {
    // All bits set in ms must print as two unsigned fields of 65535.
    EXPECT_EQ(L"65535.65535.0.0", qor::FormatVersion({0xFFFFFFFFu, 0}));
    for (const wchar_t* text : {L"5.1.2600.3", L"0.0.0.0", L"65535.1.65535.2"})
        EXPECT_EQ(text, qor::FormatVersion(qor::ParseVersionText(text)));
}

// %P% stands for the program folder and is dropped together with the closing percent sign, so
// "%P%%" gives an empty, relative folder. Another placeholder is refused, while text without
// percent signs passes through as it is.
TEST(LocalFolder, PlaceholderFormsOfLp) {
    struct Case {
        const wchar_t* lp;
        bool ok;
        const wchar_t* folder;
    } cases[] = {
        {L"%P%plugins%", true, L"plugins"},
        {L"%P%%", true, L""},
        {L"%P%data\\x86%", true, L"data\\x86"},
        {L"%X%plugins%", false, L""},
        {L"%%", false, L""},
        {L"plugins", true, L"plugins"},
        {L"", true, L""},
    };
    for (const Case& c : cases) {
        // A marker no case expects: where the right answer is an empty folder, it shows that the
        // function really wrote its output.
        std::wstring folder = L"unchanged";
        EXPECT_EQ(qor::ResolveLocalFolder(c.lp, &folder), c.ok) << qor::ToUtf8(c.lp);
        if (c.ok) {
            EXPECT_EQ(folder, c.folder) << qor::ToUtf8(c.lp);
        }
    }
}

TEST_F(EntryEvaluation, CrcOfTheStandardCheckTextAndAcrossBlocks) {
    WriteWithFolders(Path(L"check.txt"), "123456789");
    uint32_t crc = 0;
    ASSERT_TRUE(qor::ComputeFileCrc32(Path(L"check.txt"), &crc));
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(crc, 3421780262u);  // as an index writes it in C

    // 12305 bytes, no multiple of 4096: a reader taking blocks of that size must carry the CRC
    // from one to the next and count just 17 bytes of the last.
    std::string big(3 * 4096 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteWithFolders(Path(L"big.bin"), big);
    ASSERT_TRUE(qor::ComputeFileCrc32(Path(L"big.bin"), &crc));
    EXPECT_EQ(crc, Crc(big));
}

TEST_F(EntryEvaluation, ByCrcAndByModeOnExistingAndMissingFiles) {
    const std::string content = "library bytes";
    WriteWithFolders(Path(L"a.dll"), content);
    struct Case {
        const wchar_t* name;
        int mode;
        uint32_t crc;
        bool update;
    } cases[] = {
        {L"a.dll", 3, Crc(content), false},     {L"a.dll", 3, Crc(content) ^ 1, true},
        {L"a.dll", 5, Crc(content) ^ 1, false},  // other modes never replace an existing file
        {L"missing.dll", 5, 0, true},           {L"missing.dll", 3, 0, true},
    };
    // Flipping one bit of the CRC guarantees a mismatch, which matters in mode 3 and not in mode
    // 5. A missing file needs the update in both modes.
    for (const Case& c : cases)
        EXPECT_EQ(qor::NeedsUpdate(Entry(c.name, c.mode, c.crc)), c.update)
            << qor::ToUtf8(c.name) << " mode " << c.mode;
}

TEST_F(EntryEvaluation, UpToDateFileLeavesPaddedModuleLogEntry) {
    WriteWithFolders(Path(L"a.dll"), "abc");
    LogTail log(ModuleLogPath());
    EXPECT_FALSE(qor::NeedsUpdate(Entry(L"a.dll", 3, Crc("abc"))));
    const std::wstring padded = qor::FormatText(L" %-60s ", Path(L"a.dll").c_str());
    EXPECT_TRUE(log.Has(padded));
    EXPECT_TRUE(log.Has(L"Up-to-date"));
}

// A file that can't be read is not an error of its own: its CRC is taken as 0. It therefore
// differs from a real CRC and needs the update, yet matches an entry whose CRC is 0.
TEST_F(EntryEvaluation, FileHeldWithoutReadSharingCountsAsCrcZero) {
    WriteWithFolders(Path(L"held.dll"), "abc");
    // Share mode 0 makes other opens fail, so the handle must stay open across both checks.
    HANDLE h = ::CreateFileW(Path(L"held.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(qor::NeedsUpdate(Entry(L"held.dll", 3, Crc("abc"))));
    EXPECT_FALSE(qor::NeedsUpdate(Entry(L"held.dll", 3, 0)));
    ::CloseHandle(h);
}

TEST_F(EntryEvaluation, ByVersionThenByCrcWhenEqualOrUnreadable) {
    struct Case {
        const wchar_t* fixture;
        bool crcMatches;
        bool update;
    } cases[] = {
        {L"ver_2_0_0_0.dll", true, true},    // local older: update whatever C says
        {L"ver_2_0_0_2.dll", false, false},  // local newer: keep whatever C says
        {L"ver_2_0_0_1.dll", true, false},   // equal: C decides
        {L"ver_2_0_0_1.dll", false, true},  {L"nover.dll", true, false},  // no version resource: C decides
        {L"nover.dll", false, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(::CopyFileW(FixturePath(c.fixture).c_str(), Path(L"a.dll").c_str(), FALSE));
        uint32_t crc = 0;
        ASSERT_TRUE(qor::ComputeFileCrc32(Path(L"a.dll"), &crc));
        // Adding 1 always yields a different value, even at the top of the range, where unsigned
        // arithmetic wraps to 0.
        IndexEntry e = Entry(L"a.dll", 0, c.crcMatches ? crc : crc + 1, L"2.0.0.1");
        EXPECT_EQ(qor::NeedsUpdate(e), c.update) << qor::ToUtf8(c.fixture) << " crc matches " << c.crcMatches;
    }
    qor::FileVersion v;
    ASSERT_TRUE(qor::ReadFileVersion(FixturePath(L"ver_2_0_0_2.dll"), &v));
    EXPECT_EQ(v.ms, 2u << 16);
    EXPECT_EQ(v.ls, 2u);
    EXPECT_FALSE(qor::ReadFileVersion(FixturePath(L"nover.dll"), &v));
}

TEST_F(EntryEvaluation, FolderWhereTheFileShouldBeIsRemoved) {
    WriteWithFolders(Path(L"a.dll\\inner\\deep.txt"), "x");
    WriteWithFolders(Path(L"a.dll\\top.txt"), "y");
    ::CreateDirectoryW(Path(L"b.dll").c_str(), nullptr);
    LogTail log(ModuleLogPath());
    // Mode 5 keeps an existing file, but a folder of that name doesn't count as one: it goes with
    // all its content, and the entry needs the update.
    EXPECT_TRUE(qor::NeedsUpdate(Entry(L"a.dll", 5, 0)));
    EXPECT_FALSE(FileExists(Path(L"a.dll")));
    EXPECT_TRUE(qor::NeedsUpdate(Entry(L"b.dll", 3, 0)));
    EXPECT_FALSE(FileExists(Path(L"b.dll")));
    // One log entry for each removed folder, whether it had content or was empty.
    EXPECT_EQ(log.Count(L"Path to file"), 2u);
}

namespace {
// The reparse tag the stand-in file system reports for every path (Wine makes only links).
unsigned long g_tag = 0;
void ReportReparsePoint(const std::wstring&, unsigned long* attributes, unsigned long* tag) {
    *attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    *tag = g_tag;
}
}  // namespace

// Only links go as links before any download: a deduplicated file or a cloud placeholder at an
// entry's path is a file like any other, kept when its content is current, compared when not.
TEST_F(EntryEvaluation, OnlyLinksAreRemovedAsLinksOtherReparsePointsAreFiles) {
    const std::string content = "library bytes";
    struct Case {
        const char* name;
        unsigned long tag;
        uint32_t crc;
        bool update, kept;
    } cases[] = {
        {"symbolic link", IO_REPARSE_TAG_SYMLINK, Crc(content), true, false},
        {"junction", IO_REPARSE_TAG_MOUNT_POINT, Crc(content), true, false},
        {"a tag the system does not give", 0, Crc(content), true, false},
        {"deduplicated, current", IO_REPARSE_TAG_DEDUP, Crc(content), false, true},
        {"deduplicated, changed", IO_REPARSE_TAG_DEDUP, Crc(content) ^ 1, true, true},
        {"cloud placeholder, current", IO_REPARSE_TAG_CLOUD_6, Crc(content), false, true},
    };
    qor::SetReparseReaderForTesting(&ReportReparsePoint);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWithFolders(Path(L"a.dll"), content);
        g_tag = c.tag;
        EXPECT_EQ(qor::NeedsUpdate(Entry(L"a.dll", 3, c.crc)), c.update);
        EXPECT_EQ(FileExists(Path(L"a.dll")), c.kept);
    }
    qor::SetReparseReaderForTesting(nullptr);
    EXPECT_TRUE(qor::IsLinkReparsePoint(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0));
    EXPECT_FALSE(qor::IsLinkReparsePoint(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
                                         IO_REPARSE_TAG_CLOUD_6));
    EXPECT_FALSE(qor::IsLinkReparsePoint(INVALID_FILE_ATTRIBUTES, 0));
}

TEST_F(EntryEvaluation, EmptyFolderClearsNestedContentAndKeepsTheFolder) {
    WriteWithFolders(Path(L"f\\a\\b\\c.txt"), "1");
    WriteWithFolders(Path(L"f\\d.txt"), "2");
    EXPECT_TRUE(qor::EmptyFolder(Path(L"f")));
    EXPECT_TRUE(IsFolder(Path(L"f")));
    EXPECT_TRUE(ListNames(Path(L"f")).empty());
    // Having nothing to delete is success, and a trailing backslash is accepted; a folder that
    // does not exist is a failure.
    EXPECT_TRUE(qor::EmptyFolder(Path(L"f\\")));  // already empty
    EXPECT_FALSE(qor::EmptyFolder(Path(L"nothing-here")));
}

namespace {
// A leaf index as the server sends it, parsed from text.
void ParseIndex(ZUIni::Document& doc, const std::string& text) {
    // ASSERT_EQ returns from this helper alone, which must be void for it to compile. After a
    // failed parse the calling test still runs on.
    ASSERT_EQ(doc.Parse(text.data(), text.size()), S_OK);
}
}  // namespace

// Of the three sections just f1 may become an entry: COMMENT is passed over although its keys are
// complete, and f2 is dropped because its LP uses an unknown placeholder.
TEST_F(EntryEvaluation, LeafSectionsBecomeEntriesInOrder) {
    const std::string sfn = "0123456789abcdef0123456789abcdef";
    std::string dir = qor::ToUtf8(dir_);
    ZUIni::Document doc;
    ParseIndex(doc, "[COMMENT]\nFN=never.dll\nSFN=" + sfn + "\nLP=" + dir +
                        "\n"
                        "[f1]\nFN=b.dat\nSFN=" +
                        sfn + "\nLP=%P%" + dir +
                        "\\plugins%\nRP=bin/\nC=5\nCV=3\nVer=1.2.3.4\nFS=9\nSFS=4\n"
                        "[f2]\nFN=skip.dat\nSFN=" +
                        sfn + "\nLP=%X%" + dir + "%\n");
    qor::IndexEntryList list;
    LogTail log(UpdateLogPath());
    qor::EvaluateIndexEntries(doc, L"x86/", list);
    ASSERT_EQ(list.size(), 1u);
    const IndexEntry& b = list[0];
    EXPECT_EQ(b.localFolder, dir_ + L"\\plugins");
    EXPECT_EQ(b.localPath, dir_ + L"\\plugins\\b.dat");
    // The server folder is the subPath argument followed by RP: "x86/" and "bin/".
    EXPECT_EQ(b.serverFolder, L"x86/bin/");
    EXPECT_EQ(b.subPath, L"x86/");
    EXPECT_EQ(b.serverName, qor::FromUtf8(sfn));
    EXPECT_EQ(b.crc, 5u);
    EXPECT_EQ(b.compareMode, 3);
    EXPECT_EQ(b.version, L"1.2.3.4");
    EXPECT_EQ(b.fileSize, 9u);
    EXPECT_EQ(b.serverFileSize, 4u);
    EXPECT_TRUE(log.Has(dir_ + L"\\plugins\\b.dat需要更新。"));
    EXPECT_FALSE(log.Has(L"never.dll"));

    // Only the exact upper-case name is special.
    ZUIni::Document lower;
    ParseIndex(lower, "[comment]\nFN=c.dll\nSFN=" + sfn + "\nLP=" + dir + "\n");
    qor::EvaluateIndexEntries(lower, L"", list);
    // The same list is passed again and now holds two entries, so evaluation appends and does not
    // clear what was there.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].fileName, L"c.dll");
}

// An entry is refused when FN, LP or RP could lead out of the program folder or its server
// counterpart: parent steps, drive letters, stream names, UNC or rooted paths. The log names the
// offending key.
TEST_F(EntryEvaluation, ServerNamesThatLeaveTheProgramFolderAreSkippedAndLogged) {
    const std::string sfn = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* keys;
        const wchar_t* why;
    } cases[] = {
        {"FN=..\\..\\Windows\\x.dll", L"FN"}, {"FN=C:\\x.dll", L"FN"},
        {"FN=a.dll:stream", L"FN"},           {"FN=a.dll\nLP=\\\\host\\share", L"LP"},
        {"FN=a.dll\nLP=%P%..\\..%", L"LP"},   {"FN=a.dll\nLP=/abs", L"LP"},
        {"FN=a.dll\nRP=../../other/", L"RP"},
    };
    for (const Case& c : cases) {
        ZUIni::Document doc;
        ParseIndex(doc, std::string("[e]\n") + c.keys + "\nSFN=" + sfn + "\n");
        qor::IndexEntryList list;
        // Created anew for each case, so a message from an earlier one can't satisfy the check.
        LogTail log(UpdateLogPath());
        qor::EvaluateIndexEntries(doc, L"", list);
        EXPECT_TRUE(list.empty()) << c.keys;
        EXPECT_TRUE(log.Has(std::wstring(L"的") + c.why + L"不安全")) << c.keys;
    }
    // The name used in the other cases has 32 hex digits. These are empty, a path, one with a last
    // character that is no hex digit, and one of 33 digits.
    for (const char* bad :
         {"", "..\\..\\x", "0123456789abcdef0123456789abcdeX", "0123456789abcdef0123456789abcdef0"}) {
        ZUIni::Document doc;
        ParseIndex(doc, std::string("[e]\nFN=a.dll\nSFN=") + bad + "\n");
        qor::IndexEntryList list;
        LogTail log(UpdateLogPath());
        qor::EvaluateIndexEntries(doc, L"", list);
        EXPECT_TRUE(list.empty()) << bad;
        EXPECT_TRUE(log.Has(L"的SFN不安全")) << bad;
    }
}

}  // namespace qortest
