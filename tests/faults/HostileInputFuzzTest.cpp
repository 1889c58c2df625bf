// Hostile input as deterministic mutation fuzzers: index files through the engine's evaluation,
// command lines, the toolkit's layout, style, skin and string documents, and rich-text markup.
// Nothing may crash, hang, or write outside the program folder. QOR_FUZZ_SEED and
// QOR_FUZZ_ITERATIONS make a different or longer run (scripts/fuzz-long).
#include <windows.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>

#include "engine/IndexEntries.h"
#include "foundation/ini/IniDocument.h"
#include "index/SafeName.h"
#include "run/CommandLine.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "skin/window/CZuContainerWnd.h"
#include "skin/window/CZuRichText.h"
#include "tests/faults/FaultSupport.h"
#include "tests/skin/window/ZuTestHost.h"
#include "tests/support/MutationFuzz.h"

namespace qortest {

namespace {

// The seed is the same for every fuzzer here, and each iteration builds its generator afresh from
// the seed and its own number. One iteration's input can therefore be made again without running
// those before it, as long as the corpus is unchanged.
uint64_t Seed() { return EnvNumber("QOR_FUZZ_SEED", 0xfa017eedULL); }
// The default counts keep the whole suite within its time; the environment scales every fuzzer.
uint32_t Iterations(uint32_t bounded) {
    // The environment value takes the place of each default rather than multiplying it: with 10000
    // set, the layout test goes up from 1500 and the command line test down from 20000. The
    // toolkit test spends its count on each of three documents.
    return static_cast<uint32_t>(EnvNumber("QOR_FUZZ_ITERATIONS", bounded));
}

std::string SourceFile(const std::string& relative) {
    return qortest::ReadFileBytes(qortest::WindowsPath(qortest::SourceDir() + "/" + relative));
}

template <typename Unit>
std::vector<Unit> Units(const std::basic_string<Unit>& s) {
    return std::vector<Unit>(s.begin(), s.end());
}
std::vector<unsigned char> Bytes(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Names of the items directly in a folder, except those the other fault tests make there while
// this one runs (their program folders, the shared sources folder, the disk test's mount).
std::wstring Listing(const std::wstring& folder) {
    // Sorted so that two listings compare equal whatever order the folder was read in.
    std::vector<std::wstring> names = ListNames(folder);
    std::sort(names.begin(), names.end());
    std::wstring out;
    for (const std::wstring& name : names) {
        // A search for the last match that may start only at position 0 is a prefix test:
        // "faults_x" is skipped, "my_faults_x" stays in the listing.
        if (name.rfind(L"faults_", 0) == 0 || name == L"fault-sources" || name == L"disk-tmpfs") continue;
        // A line break cannot occur in a Windows file name, so "a" and "bc" never read the same as
        // "ab" and "c".
        out += name + L"\n";
    }
    return out;
}

// Compares the names directly in the parent folder before and after each test, which shows items
// added or removed there. Changed contents and deeper levels go unnoticed, so the index test adds
// a snapshot of the program folder.
class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        parentBefore_ = Listing(ExeFolder() + L"..");
    }
    // Runs after a fatal failure too, which can leave a test with the sandbox as its current
    // directory. Later tests in the process must not start from there.
    void TearDown() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        EXPECT_EQ(Listing(ExeFolder() + L".."), parentBefore_)
            << "something was written beside the program folder";
    }
    std::wstring parentBefore_;
};

}  // namespace

TEST_F(HostileInput, MutatedIndexFilesThroughTheEngineEvaluationStayInTheProgramFolder) {
    // The entries resolve against the current directory: a sandbox inside the program folder,
    // with files and folders the index names, so every branch of the evaluation is taken.
    const std::wstring sandbox = ExeFolder() + L"sandbox\\";
    // A file beside the sandbox, where a local path with one "..\" too many would land. It is
    // written before the snapshot so that losing or changing it shows up as a difference.
    WriteWithFolders(ExeFolder() + L"bait\\keep.txt", "keep");
    const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate();

    std::vector<std::vector<unsigned char>> corpus;
    for (const char* name : {"index_branch.ini", "index_leaf.utf8.ini", "index_leaf.utf16.ini"}) {
        std::string bytes = SourceFile(std::string("tests/foundation/ini/data/") + name);
        ASSERT_FALSE(bytes.empty()) << name;
        corpus.push_back(Bytes(bytes));
    }
    // Sections b and c match what the sandbox holds: "plugins" plus "b.dat" meets a folder
    // standing where the file belongs, and "held\c.txt" meets an existing file through a name that
    // carries its own subfolder.
    corpus.push_back(Bytes(std::string(
        "[a]\r\nFN=a.dll\r\nSFN=0123456789abcdef0123456789abcdef\r\nLP=%P%modules%\r\nC=0\r\nCV=3\r\n"
        "[b]\r\nFN=b.dat\r\nSFN=0123456789ABCDEF0123456789ABCDEF\r\nRP=x86/bin/"
        "\r\nLP=plugins\r\nVer=2.0.0.1\r\nCV=0\r\n"
        "[c]\r\nFN=held\\c.txt\r\nSFN=fedcba9876543210fedcba9876543210\r\nCV=5\r\nC=3421780262\r\n[COMMENT]"
        "\r\nx=..\\\r\n")));
    const std::vector<unsigned char> special = {0x00, '\r', '\n', '[',  ']',  '=',  ';', ' ',
                                                '%',  'P',  'X',  '\\', '/',  '.',  ':', '*',
                                                '?',  '"',  0xEF, 0xBB, 0xBF, 0xFF, 0xFE};

    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations(3000);
    std::printf("index evaluation fuzz: seed 0x%llx, %u iterations\n", static_cast<unsigned long long>(seed),
                iterations);
    // The stage and seed are handed over here and the iteration just before its input is parsed,
    // so a crash in the engine comes after all three are known.
    CrashReport::Enter("index evaluation", seed);
    for (uint32_t i = 0; i < iterations; ++i) {
        // Iterations 0, 50, 100 and so on start from a fresh sandbox. What an iteration finds on
        // disk depends on those since the last restore, so to repeat a failure at 137 exactly,
        // begin at 100.
        if (i % 50 == 0) {  // the evaluation removes folders standing where files belong: restore them
            ::SetCurrentDirectoryW(ExeFolder().c_str());
            // The current directory had to move out first, because Windows does not remove a
            // folder that is a process's current directory. The substr drops the trailing
            // backslash.
            RemoveTree(sandbox.substr(0, sandbox.size() - 1));
            WriteWithFolders(sandbox + L"modules\\a.dll", "a");
            // Writing a file below it is what makes "b.dat" a folder.
            WriteWithFolders(sandbox + L"plugins\\b.dat\\inner.txt", "folder where a file belongs");
            WriteWithFolders(sandbox + L"held\\c.txt", "c");
            ::SetCurrentDirectoryW(sandbox.c_str());
        }
        Rng rng(seed, i);
        std::vector<unsigned char> input = corpus[rng.Below(corpus.size())];
        Mutate(input, corpus, special, rng);
        CrashReport::Step(i);
        ZUIni::Document index;
        index.Parse(input.data(), input.size());
        qor::IndexEntryList list;
        // This draw comes from the same generator after the mutation, so a repeated iteration also
        // gets the same second argument. An extra draw before it would change what a known seed
        // and iteration produce.
        qor::EvaluateIndexEntries(index, rng.OneIn(2) ? L"" : L"x86/", list);
        // An entry that the evaluation refuses is simply absent, so an empty list passes. Whatever
        // is in the list must have a relative local path and server folder and a well-formed check
        // value.
        for (const qor::IndexEntry& e : list) {
            if (!qor::IsSafeRelativeName(e.localPath) || !qor::IsSafeRelativeName(e.serverFolder) ||
                !qor::IsCheckValueText(e.serverName)) {
                FAIL() << "unsafe entry " << qor::ToUtf8(e.localPath) << " at iteration " << i << " (seed 0x"
                       << std::hex << seed << ")";
            }
        }
    }
    ::SetCurrentDirectoryW(ExeFolder().c_str());
    // The sandbox did not exist when the first snapshot was taken, so it has to be gone before the
    // second or its own files would count as changes.
    RemoveTree(sandbox.substr(0, sandbox.size() - 1));
    EXPECT_TRUE(SnapshotOutsideUpdate() == before) << "a file outside the sandbox changed";
    RecordFault("mutated index files through the evaluation", !HasFailure(), 0);
}

// An entry whose file name is "." (or empty, or ends in "\.") names its local folder itself, which
// would count as "a folder where the file should be" and be emptied: with no LP, the program folder.
TEST_F(HostileInput, EntryNamedDotDoesNotEmptyItsFolder) {
    const std::wstring sandbox = ExeFolder() + L"dot-sandbox\\";
    // With the sandbox as current directory, the first section names the sandbox itself, and the
    // other two name its "modules" folder, once through LP with an empty FN and once through
    // "modules\.". So keep.txt guards the first case and a.dll the others.
    for (const char* section : {"[d]\r\nFN=.\r\nSFN=0123456789abcdef0123456789abcdef\r\n",
                                "[d]\r\nFN=\r\nLP=modules\r\nSFN=0123456789abcdef0123456789abcdef\r\n",
                                "[d]\r\nFN=modules\\.\r\nSFN=0123456789abcdef0123456789abcdef\r\n"}) {
        SCOPED_TRACE(section);
        // Both files are written again for each section, so damage done by one does not fail the
        // next.
        WriteWithFolders(sandbox + L"keep.txt", "keep");
        WriteWithFolders(sandbox + L"modules\\a.dll", "a");
        ::SetCurrentDirectoryW(sandbox.c_str());
        ZUIni::Document index;
        const std::string text = section;
        index.Parse(text.data(), text.size());
        qor::IndexEntryList list;
        qor::EvaluateIndexEntries(index, L"", list);
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        EXPECT_EQ(ReadFileBytes(sandbox + L"keep.txt"), "keep");
        EXPECT_EQ(ReadFileBytes(sandbox + L"modules\\a.dll"), "a");
    }
    RemoveTree(sandbox.substr(0, sandbox.size() - 1));
}

TEST_F(HostileInput, MutatedCommandLinesParse) {
    std::vector<std::vector<wchar_t>> corpus;
    for (const wchar_t* text : {L"-update:5 -show:590", L"-install:7 -qorinit:3&12 -show:0", L"-update",
                                L"/install:12 /show:0x1f4", L"-qorinit:4294967296&-1 -update:99999999999",
                                L"  -update:  -show:\t590  ", L"-install:\"7\" -update:abc"}) {
        corpus.push_back(Units(std::wstring(text)));
    }
    // A zero ends the text early for the parser, which gets a plain C string: "-update", zero,
    // "-show:1" is parsed as "-update" alone. 0xD800 is half of a surrogate pair and no valid
    // character by itself.
    const std::vector<wchar_t> special = {L'-', L'/', L':', L'&', L' ',   L'\t',
                                          L'"', L'0', L'9', 0,    0xFFFF, 0xD800};
    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations(20000);
    CrashReport::Enter("command line", seed);
    for (uint32_t i = 0; i < iterations; ++i) {
        Rng rng(seed, i);
        std::vector<wchar_t> input = corpus[rng.Below(corpus.size())];
        Mutate(input, corpus, special, rng);
        CrashReport::Step(i);
        const std::wstring text(input.begin(), input.end());
        qor::CommandLine line;
        // Parsing has to succeed for every text, however damaged; bad options must show up as
        // values, not as a refusal.
        ASSERT_TRUE(line.Parse(text.c_str()));
        for (const wchar_t* name : {L"install", L"update", L"show", L"qorinit"}) {
            (void)line.GetFeatureId(name);
            int first = 0, second = 0;
            qor::SplitInstanceNumbers(line.GetValue(name), &first, &second);
        }
        // An option takes at least one character, so "-update" may give at most 7 entries. A
        // higher count would mean that the parser made entries without consuming text.
        EXPECT_LE(line.Count(), text.size());
    }
    RecordFault("mutated command lines", !HasFailure(), 0);
}

TEST_F(HostileInput, MutatedToolkitDocumentsLoad) {
    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations(5000);
    const std::vector<char> special = {'<', '>', '/',  '=',    '"',    '\'',   ' ',    '&', '#', ';',
                                       '!', '?', '\0', '\xEF', '\xBB', '\xBF', '\xE4', '-', '0', 'F'};
    const struct {
        const char* name;
        const char* file;
        int (*load)(const std::string&);
    } documents[] = {
        {"skins", "res/skins.xml", &ZuSkinTable::LoadSkinsFromText},
        {"styles", "res/styles.xml", &ZuStyleTable::LoadStylesFromText},
        {"strings", "res/strings.xml", &ZuString::LoadStringsFromText},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        std::vector<std::vector<char>> corpus = {Units(SourceFile(d.file))};
        ASSERT_FALSE(corpus[0].empty());
        CrashReport::Enter(d.name, seed);
        for (uint32_t i = 0; i < iterations; ++i) {
            Rng rng(seed, i);
            // Each iteration mutates the genuine document, not the previous result, so damage does
            // not pile up.
            std::vector<char> input = corpus[0];
            Mutate(input, corpus, special, rng);
            CrashReport::Step(i);
            // The result is ignored, since refusing a broken document is fine. The lookups that
            // follow go through whatever the load left in the tables, even when it stopped
            // halfway.
            d.load(std::string(input.begin(), input.end()));
            (void)ZuSkinTable::GetSkin("normalbtn");
            (void)ZuStyleTable::GetStyle("title");
            (void)ZuString::GetString(5);
        }
    }
    // The program's own documents still load afterwards.
    for (const auto& d : documents) d.load(SourceFile(d.file));
    // The tables belong to the process, not to this test, so the genuine documents are loaded
    // last. Finding string 5 shows that the mutated loads did not block a good one.
    EXPECT_NE(ZuString::GetString(5), nullptr);
    RecordFault("mutated skin, style and string documents", !HasFailure(), 0);
}

TEST_F(HostileInput, MutatedLayoutsAndRichTextLoadPaintAndTakeTheMouse) {
    // Declared before the host and the dialogs, so it is destroyed after them.
    qortest::TestLook look;
    qortest::TestHost host;
    // The layout's three parts as containers of their own, as the dialog view holds them.
    std::string layout = SourceFile("res/layout.xml");
    ASSERT_FALSE(layout.empty());
    // Only the tag name is replaced, after skipping "<" or "</": "<header" becomes "<dlg" and
    // "</header" becomes "</dlg". The search goes on one character further, and since "dlg"
    // matches none of the four names, it ends.
    for (const char* part : {"layer", "header", "footer", "body"}) {
        for (size_t at = layout.find(std::string("<") + part); at != std::string::npos;
             at = layout.find(std::string("<") + part, at + 1))
            layout.replace(at + 1, std::strlen(part), "dlg");
        for (size_t at = layout.find(std::string("</") + part); at != std::string::npos;
             at = layout.find(std::string("</") + part, at + 1))
            layout.replace(at + 2, std::strlen(part), "dlg");
    }
    std::vector<std::vector<char>> layouts = {Units(layout)};
    std::vector<std::vector<char>> markups = {
        Units(std::string("正在为您启用<b>远程协助</b>功能，请稍候...<br/><a id=7>了解特权</a>")),
        Units(std::string(
            "<c color=FF0000>升级失败</c>，<i>可能</i>由于<u>网络</u>原因<br/><br/><b><i>x</i></b>")),
        Units(
            std::string("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW<a id=1>a</a><a>b</a>"))};
    const std::vector<char> special = {'<', '>',  '/',    '=', '"', ' ', '&',
                                       ';', '\0', '\xE4', '-', '0', ',', '|'};
    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations(1500);
    qortest::Dib dib(490, 325);
    CrashReport::Enter("layout and rich text", seed);
    for (uint32_t i = 0; i < iterations; ++i) {
        Rng rng(seed, i);
        std::vector<char> input = layouts[0];
        Mutate(input, layouts, special, rng);
        std::vector<char> markup = markups[rng.Below(markups.size())];
        Mutate(markup, markups, special, rng);
        CrashReport::Step(i);
        std::unique_ptr<CZuDialog> root =
            host.Load(std::string(input.begin(), input.end()), RECT{0, 0, 490, 325});
        // This layout is fixed and must load each time. The mutated markup is set on the control
        // afterwards, so it reaches the rich text code without passing through the layout's XML
        // parser.
        std::unique_ptr<CZuDialog> rich =
            host.Load("<dlg><richtext pos=0,0,-0,-0/></dlg>", RECT{0, 0, 200, 80});
        ASSERT_TRUE(rich && rich->ChildAt(0));
        SetRichTextOf(rich->ChildAt(0), std::string(markup.begin(), markup.end()));
        // Painted before the check on root, so the markup is exercised even when the mutated
        // layout gives no dialog.
        rich->PaintIntoRegion(dib.Dc(), nullptr);
        if (!root) continue;
        root->PaintIntoRegion(dib.Dc(), nullptr);
        for (int k = 0; k < 4; ++k) {
            // The point lies within the 490 by 325 layout, and the remainders bring it into the
            // 200 by 80 rich text: 450,300 becomes 50,60.
            const int x = static_cast<int>(rng.Below(490)), y = static_cast<int>(rng.Below(325));
            host.Click(*root, x, y);
            host.Click(*rich, x % 200, y % 80);
        }
    }
    RecordFault("mutated layouts and rich text", !HasFailure(), 0);
}

}  // namespace qortest
