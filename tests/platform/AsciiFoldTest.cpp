#include "platform/AsciiFold.h"

#include <gtest/gtest.h>

#include <map>

namespace qortest {

namespace {

struct FoldCase {
    const wchar_t* a;
    const wchar_t* b;
    int order;  // sign of the comparison
};

const FoldCase kFoldCases[] = {
    {L"", L"", 0},
    {L"abc", L"ABC", 0},
    {L"Update", L"uPDATE", 0},
    {L"ab", L"abc", -1},  // a prefix sorts first
    {L"ABC", L"ab", 1},
    {L"A", L"[", 1},  // folded to lower case, so '[' (between Z and a) sorts first
    {L"_", L"a", -1},
    {L"\u00c9", L"\u00e9", -1},  // letters beyond ASCII keep their case
    {L"\u0100", L"a", 1},
    {L"D41D8CD98F00B204E9800998ECF8427E", L"d41d8cd98f00b204e9800998ecf8427e", 0},
    {L"a@", L"A`", -1},  // '@' and '`' are neighbours of the letters, not letters
};

TEST(AsciiFold, ComparesWithOnlyAsciiLettersFolded) {
    for (const FoldCase& c : kFoldCases) {
        const int got = qor::AsciiFoldCompare(c.a, c.b);
        const int sign = got < 0 ? -1 : (got > 0 ? 1 : 0);
        EXPECT_EQ(c.order, sign) << testing::PrintToString(std::wstring(c.a)) << " vs "
                                 << testing::PrintToString(std::wstring(c.b));
        const int back = qor::AsciiFoldCompare(c.b, c.a);
        EXPECT_EQ(-c.order, back < 0 ? -1 : (back > 0 ? 1 : 0));
        EXPECT_EQ(c.order == 0, qor::AsciiFoldEqual(c.a, c.b));
        EXPECT_EQ(c.order < 0, qor::AsciiFoldLess()(c.a, c.b));
    }
}

TEST(AsciiFold, MapKeyedByFoldedNamesKeepsTheFirstSpelling) {
    std::map<std::wstring, int, qor::AsciiFoldLess> table;
    table[L"Show"] = 1;
    table[L"SHOW"] = 2;
    table[L"show:"] = 3;
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(L"Show", table.begin()->first);
    EXPECT_EQ(2, table.begin()->second);
    EXPECT_EQ(1u, table.count(L"sHoW"));
    EXPECT_EQ(0u, table.count(L"sh\u00d6w"));
}

}  // namespace

}  // namespace qortest
