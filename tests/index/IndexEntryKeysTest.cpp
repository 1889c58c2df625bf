// The one writer and the one reader of an entry's keys agree, and the writer's text is the one
// qorpub has always written: key order, which keys are left out, CR LF line ends.
#include "index/IndexEntryKeys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "index/EntryLocalPath.h"
#include "platform/TextConvert.h"

namespace qortest {
namespace {

// Four distinct 32-character names, so that a mix-up between server names and patch bases shows in
// a comparison.
const std::wstring kA(32, L'a'), kB(32, L'b'), kC(32, L'c'), kD(32, L'd');

std::wstring Lines(std::initializer_list<std::wstring> lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\r\n";
    return text;
}

// Wraps the key lines in what a real document has around them, a UTF-8 byte order mark and a
// section header, and sends them through the INI parser. The reader is thus tested on parsed text,
// not on the writer's own structures.
qor::IndexEntryKeys ReadBack(const std::wstring& keyLines) {
    const std::string text = "\xEF\xBB\xBF[f00001]\r\n" + qor::ToUtf8(keyLines);
    ZUIni::Document doc;
    doc.Parse(text.data(), text.size());
    return qor::ReadIndexEntryKeys(doc.Section(L"f00001"));
}

// Flattens an entry into a tuple that compares with ==. A field added to IndexEntryKeys must be
// added here too, or the round trip will not notice its loss.
auto Fields(const qor::IndexEntryKeys& k) {
    std::vector<std::tuple<std::wstring, std::wstring, uint32_t>> patches;
    for (const auto& p : k.patches) patches.emplace_back(p.baseCheck, p.serverName, p.size);
    return std::make_tuple(k.fileName, k.serverName, k.serverFolder, k.localFolder, k.crc, k.compareMode,
                           k.version, k.fileSize, k.serverFileSize, k.updateReason, patches);
}

// An entry with values at the edges: the crc is the largest 32-bit number, which a signed
// conversion would turn into -1, and compareMode 0 differs from the default 3. serverFolder stays
// unset, so RP is written empty.
qor::IndexEntryKeys Full() {
    qor::IndexEntryKeys k;
    k.fileName = L"netguard.dll";
    k.serverName = kA;
    k.localFolder = L"rules\\deep";
    k.crc = 4294967295u;
    k.compareMode = 0;
    k.version = L"2.2.0.0";
    k.fileSize = 75264;
    k.serverFileSize = 39073;
    k.patches = {{kB, kC, 1182}, {kD, kA, 67108864}};
    return k;
}

TEST(IndexEntryKeys, WritesTheKeysInTheirOrderAndLeavesOutWhatReadsBackAsDefault) {
    EXPECT_EQ(Lines({L"FN=netguard.dll", L"SFN=" + kA, L"RP=", L"LP=rules\\deep", L"C=4294967295", L"CV=0",
                     L"Ver=2.2.0.0", L"FS=75264", L"SFS=39073", L"PB0=" + kB, L"PS0=" + kC, L"PZ0=1182",
                     L"PB1=" + kD, L"PS1=" + kA, L"PZ1=67108864"}),
              qor::FormatIndexEntryKeys(Full()));
    // With only the names set, LP, Ver and the patch groups vanish, while RP, C, CV, FS and SFS
    // are written even at their defaults.
    qor::IndexEntryKeys plain;
    plain.fileName = L"readme.txt";
    plain.serverName = kB;
    EXPECT_EQ(Lines({L"FN=readme.txt", L"SFN=" + kB, L"RP=", L"C=0", L"CV=3", L"FS=0", L"SFS=0"}),
              qor::FormatIndexEntryKeys(plain));
}

TEST(IndexEntryKeys, WhatTheWriterWritesTheReaderReadsBack) {
    std::vector<std::pair<const char*, qor::IndexEntryKeys>> cases;
    cases.emplace_back("every key", Full());
    cases.emplace_back("nothing set", qor::IndexEntryKeys());
    qor::IndexEntryKeys k = Full();
    k.localFolder = L"";  // an empty LP is still an LP
    k.serverFolder = L"x86/";
    k.updateReason = 7;
    k.compareMode = -1;
    k.patches.push_back({kC, kD, 1});
    cases.emplace_back("empty LP, RP, UR, a negative CV and three groups", k);
    // Starts again from Full(), so nothing of the case before carries over; the vector holds its
    // own copy of that one.
    k = Full();
    k.localFolder = L"%P%plugins%";  // placeholders stay as written
    k.fileName = L"x86/a.dll";
    cases.emplace_back("an LP placeholder and a folder in FN", k);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Fields(c.second), Fields(ReadBack(qor::FormatIndexEntryKeys(c.second))));
    }
}

TEST(EntryLocalPath, JoinsLocalFolderAndFileNameWithBackslashes) {
    struct Case {
        const wchar_t* keys;
        bool placed;
        const wchar_t* folder;
        const wchar_t* path;
    };
    // %P% stands for no folder of its own: "%P%plugins%" gives "plugins" and "%P%%" gives an empty
    // folder. %S% and a lone '%' are refused. A trailing backslash stays in the folder but is not
    // doubled in the path, and a folder inside FN shows up in the path only.
    const Case cases[] = {
        {L"FN=a.dll\r\n", true, L"", L"a.dll"},
        {L"FN=x86/a.dll\r\n", true, L"", L"x86\\a.dll"},
        {L"FN=a.dll\r\nLP=\r\n", true, L"", L"a.dll"},
        {L"FN=a.dll\r\nLP=mod/x86\r\n", true, L"mod\\x86", L"mod\\x86\\a.dll"},
        {L"FN=a.dll\r\nLP=mod\\\r\n", true, L"mod\\", L"mod\\a.dll"},
        {L"FN=a.dll\r\nLP=%P%plugins%\r\n", true, L"plugins", L"plugins\\a.dll"},
        {L"FN=a.dll\r\nLP=%P%%\r\n", true, L"", L"a.dll"},
        {L"FN=a.dll\r\nLP=%S%plugins%\r\n", false, L"", L""},
        {L"FN=a.dll\r\nLP=%\r\n", false, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qor::ToUtf8(c.keys));
        std::wstring folder, path;
        // ASSERT, because a wrong verdict would make the comparisons below meaningless.
        ASSERT_EQ(c.placed, qor::EntryLocalPath(ReadBack(c.keys), &folder, &path));
        // For a refused entry the table's empty folder and path are only fillers; what the outputs
        // hold then is not checked.
        if (!c.placed) continue;
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.path, path);
    }
}

}  // namespace
}  // namespace qortest
