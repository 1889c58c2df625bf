// The patch keys of an index entry as the client reads them: which groups it takes from a section
// written by a careless or hostile server, and that patches=0 in qorver.dat reads none at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/IndexEntries.h"
#include "foundation/ini/IniDocument.h"
#include "tests/engine/EngineTestSupport.h"

namespace qortest {
namespace {

// Five distinct values of 32 hexadecimal digits, so an expected list shows by its letters which
// groups were taken and in what order.
const std::string kA(32, 'a'), kB(32, 'b'), kC(32, 'c'), kD(32, 'd'), kE(32, 'e');

// Values are pasted in unchecked, so a case can pass malformed ones; Group(1, kC, kD, "200") gives
// PB1=cc..., PS1=dd... and PZ1=200, each on its own CRLF line.
std::string Group(int i, const std::string& base, const std::string& name, const std::string& size) {
    const std::string n = std::to_string(i);
    return "PB" + n + "=" + base + "\r\nPS" + n + "=" + name + "\r\nPZ" + n + "=" + size + "\r\n";
}

// The entry an index section of these keys gives (its file is missing, so it needs updating).
std::vector<qor::PatchBase> Groups(const std::string& keys) {
    // The literal can run on after the byte order mark because '[' is no hexadecimal digit and so
    // ends the \xBF escape. The caller's keys come last and thus belong to section [f].
    const std::string text = "\xEF\xBB\xBF[f]\r\nFN=patch-keys-missing.dll\r\nSFN=" + std::string(32, 'f') +
                             "\r\nC=1\r\nCV=3\r\n" + keys;
    ZUIni::Document index;
    index.Parse(text.data(), text.size());
    qor::IndexEntryList list;
    qor::EvaluateIndexEntries(index, L"", list);
    // If the section yields no entry at all, a made-up group is returned instead of an empty list;
    // otherwise the rows that expect no groups would pass without any key having been judged.
    return list.size() == 1 ? list[0].patches : std::vector<qor::PatchBase>{{L"(no entry)", L"", 0}};
}

// Keeps the order and the letter case of the bases, so comparing the result checks both.
std::vector<std::string> Bases(const std::vector<qor::PatchBase>& groups) {
    std::vector<std::string> bases;
    for (const auto& g : groups) bases.push_back(qor::ToUtf8(g.baseCheck));
    return bases;
}

// A bad group is dropped alone: with PZ1 missing, groups 0 and 2 still give {kA, kE}. Numbering
// need not start at 0, but a group numbered 3 is ignored even when well formed.
TEST(PatchKeys, OnlyWholeWellFormedGroupsOfTheFirstThreeAreTaken) {
    ::SetCurrentDirectoryW(ExeFolder().c_str());
    struct Case {
        const char* name;
        std::string keys;
        // Expected bases in group order; empty means that every group of the row is refused.
        std::vector<std::string> bases;
    };
    // The malformed names and the 'g' base keep 32 characters ("../../" plus 26 digits, "x/" plus
    // 30), so length alone cannot refuse them. Sizes are plain decimal digits without sign or
    // leading zero, from 1 to 67108864 inclusive; one more is refused.
    const Case cases[] = {
        {"three groups",
         Group(0, kA, kB, "100") + Group(1, kC, kD, "200") + Group(2, kE, kA, "300"),
         {kA, kC, kE}},
        {"a fourth group",
         Group(0, kA, kB, "1") + Group(1, kB, kB, "1") + Group(2, kC, kB, "1") + Group(3, kD, kB, "1"),
         {kA, kB, kC}},
        {"a group without its size",
         Group(0, kA, kB, "1") + "PB1=" + kC + "\r\nPS1=" + kD + "\r\n" + Group(2, kE, kB, "1"),
         {kA, kE}},
        {"numbered from 1 only", Group(1, kC, kD, "9"), {kC}},
        {"no groups", "", {}},
        {"upper-case digits and key names in any case",
         "pb0=" + std::string(32, 'A') + "\r\nps0=" + kB + "\r\npz0=5\r\n",
         {std::string(32, 'A')}},
        {"a repeated key: the last value", Group(0, kA, kB, "1") + "PB0=" + kC + "\r\n", {kC}},
        {"a base of 31 digits", Group(0, kA.substr(1), kB, "1"), {}},
        {"a base that is not hexadecimal", Group(0, std::string(32, 'g'), kB, "1"), {}},
        {"a server name that is a path", Group(0, kA, "../../" + kB.substr(6), "1"), {}},
        {"a server name with a folder", Group(0, kA, "x/" + kB.substr(2), "1"), {}},
        {"a device as server name", Group(0, kA, "NUL", "1"), {}},
        {"a size with letters after it", Group(0, kA, kB, "12abc"), {}},
        {"a negative size", Group(0, kA, kB, "-5"), {}},
        {"a size of 0", Group(0, kA, kB, "0"), {}},
        {"a size with a sign", Group(0, kA, kB, "+7"), {}},
        {"a size over the unpacking limit", Group(0, kA, kB, "67108865"), {}},
        {"a size that overflows", Group(0, kA, kB, "99999999999"), {}},
        {"a size with a leading zero", Group(0, kA, kB, "05801"), {}},
        {"the largest size", Group(0, kA, kB, "67108864"), {kA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bases, Bases(Groups(c.keys)));
    }
    // The table compares bases only; the server name and the size are checked here.
    const std::vector<qor::PatchBase> groups = Groups(Group(0, kA, kB, "4096"));
    // Must be an ASSERT, since groups[0] is read next.
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(qor::FromUtf8(kB), groups[0].serverName);
    EXPECT_EQ(4096u, groups[0].size);
    // An upper-case server name is asked for as qorpub names patches: in lower case.
    const std::vector<qor::PatchBase> upper = Groups(Group(0, kA, std::string(32, 'B'), "7"));
    ASSERT_EQ(1u, upper.size());
    // Only the server name is lowered; a base keeps its case, as the row of 32 'A' above expects.
    EXPECT_EQ(qor::FromUtf8(kB), upper[0].serverName);
}

// The same well-formed group is evaluated under both settings, so an empty result can only come
// from the switch and not from the keys.
TEST(PatchKeys, PatchesSwitchedOffReadNoKeys) {
    ::SetCurrentDirectoryW(ExeFolder().c_str());
    const std::wstring settings = ExeFolder() + L"qorver.dat";
    const std::string saved = ReadFileBytes(settings);
    // The setting is appended to the saved text, which therefore has to end with a line break for
    // it to stand on its own line.
    ASSERT_TRUE(WriteFileBytes(settings, saved + "patches=0\r\n"));
    const std::vector<qor::PatchBase> off = Groups(Group(0, kA, kB, "1"));
    ASSERT_TRUE(WriteFileBytes(settings, saved + "patches=1\r\n"));
    const std::vector<qor::PatchBase> on = Groups(Group(0, kA, kB, "1"));
    // Both results are already held in `off` and `on`, so the original bytes go back before
    // anything is judged.
    ASSERT_TRUE(WriteFileBytes(settings, saved));
    EXPECT_TRUE(off.empty());
    EXPECT_EQ(1u, on.size());
}

}  // namespace
}  // namespace qortest
