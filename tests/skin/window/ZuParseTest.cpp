// The "pos" grammar and string references.
#include <gtest/gtest.h>

#include <map>

#include "skin/window/CZuWindow.h"
#include "skin/window/ZuPosition.h"

namespace qortest {

namespace {

TEST(ZuPosition, ParsesItemsFlagsAndCounts) {
    const struct {
        const char* text;
        int count;
        // first two items: center, far edge, value
        bool c0, f0;
        int v0;
        bool c1, f1;
        int v1;
    } cases[] = {
        {"6,8", 2, false, false, 6, false, false, 8},
        {"-40,1", 2, false, true, 40, false, false, 1},
        {"0,0,-0,-0", 4, false, false, 0, false, false, 0},
        {"|-20,|5", 2, true, true, 20, true, false, 5},
        {"-0,-0", 2, false, true, 0, false, true, 0},
        {"6, 8", 2, false, false, 6, false, false, 8},         // blanks before a number are skipped
        {"5", 0, false, false, 5, false, false, 0},            // one item: count 0, slot kept
        {"1,2,3", 0, false, false, 1, false, false, 2},        // three items: count 0, slots kept
        {"1,2,3,4,5,6", 4, false, false, 1, false, false, 2},  // text after the fourth is ignored
    };
    for (const auto& c : cases) {
        ZuPosition::PosList list;
        ASSERT_TRUE(ZuPosition::ParsePosList(c.text, list)) << c.text;
        EXPECT_EQ(c.count, list.count) << c.text;
        EXPECT_EQ(c.c0, list.items[0].center) << c.text;
        EXPECT_EQ(c.f0, list.items[0].farEdge) << c.text;
        EXPECT_EQ(c.v0, list.items[0].value) << c.text;
        EXPECT_EQ(c.c1, list.items[1].center) << c.text;
        EXPECT_EQ(c.f1, list.items[1].farEdge) << c.text;
        EXPECT_EQ(c.v1, list.items[1].value) << c.text;
    }
}

TEST(ZuPosition, EmptyValueChangesNothing) {
    ZuPosition::PosList list;
    ASSERT_TRUE(ZuPosition::ParsePosList("3,4", list));
    EXPECT_FALSE(ZuPosition::ParsePosList("", list));
    EXPECT_EQ(2, list.count);
    EXPECT_EQ(3, list.items[0].value);
}

TEST(ZuPosition, ResolvesAgainstASpan) {
    const struct {
        const char* item;
        int start, size, expected;
    } cases[] = {
        {"6", 10, 100, 16}, {"-40", 10, 100, 70}, {"-0", 10, 100, 110},
        {"|0", 0, 101, 50}, {"|-20", 0, 100, 30}, {"|20", 0, 100, 70},
    };
    for (const auto& c : cases) {
        ZuPosition::PosList list;
        const std::string text = std::string(c.item) + ",0";
        ASSERT_TRUE(ZuPosition::ParsePosList(text.c_str(), list));
        EXPECT_EQ(c.expected, ZuPosition::ResolvePosItem(list.items[0], c.start, c.size)) << c.item;
    }
}

TEST(ZuStringRefs, ReplacesReferencesAndStopsAtMalformedOnes) {
    const std::map<int, std::wstring> table = {{1, L"A"}, {2, L"Bee"}, {3, L"%str2%"}};
    auto lookup = [&](int id) -> const std::wstring* {
        const auto it = table.find(id);
        return it == table.end() ? nullptr : &it->second;
    };
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"x%str1%y", L"xAy"},
        {L"%str2%%str1%", L"BeeA"},
        {L"%str1%%str2%", L"ABee"},                 // a short replacement does not hide the next reference
        {L"%str3%", L"%str2%"},                     // a replaced text is not expanded again
        {L"a%str9%b", L"ab"},                       // unknown id: empty text
        {L"%str1%%str0%%str1%", L"A%str0%%str1%"},  // non-positive number ends the scan
        {L"%str1%%str2", L"A%str2"},                // no closing "%": the rest stays
        {L"%strx%", L"%strx%"},
        {L"plain", L"plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), ExpandStringRefs(c.text, lookup)) << c.text;
}

}  // namespace

}  // namespace qortest
