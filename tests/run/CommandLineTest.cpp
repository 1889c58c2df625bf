/*
 * Checks how CommandLine turns one argument text into a table of switches and values, and how the
 * run mode, feature id and instance numbers are read from it. A text goes through Parse first; the
 * table is then queried directly or handed to ChooseRunMode, GetFeatureId or SetInstanceNumbers.
 * The instance numbers live in process-wide globals, so the test that sets them puts them back to
 * zero.
 */
#include "run/CommandLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "run/RunModes.h"

namespace qortest {

namespace {

using qor::CommandLine;
using Switches = std::vector<std::pair<std::wstring, std::wstring>>;

// One text and the switches it must leave behind. A repeated name keeps one entry with the later
// value: "-a:1 -A:2" gives just a=2.
struct ScanCase {
    const wchar_t* text;
    Switches expected;  // the whole table
};

// Q in the comments is the quote character.
const ScanCase kScanCases[] = {
    {L"", {}},
    {L"-update -show:590", {{L"update", L""}, {L"show", L"590"}}},
    {L"/INSTALL:7", {{L"install", L"7"}}},
    {L"-show", {{L"show", L""}}},
    {L"-a -a:3", {{L"a", L"3"}}},
    {L"-a:1 -A:2", {{L"a", L"2"}}},
    {L"-a:b:c", {{L"a", L"b:c"}}},
    {L"abc-def", {{L"def", L""}}},
    {L"-a:1\tb", {{L"a", L"1\tb"}}},  // a tab is no blank
    {L"-a:", {{L"a", L""}}},
    {L"-a: -b", {{L"a", L""}, {L"b", L""}}},
    {L"- x", {{L" x", L""}}},  // the character after a mark always starts the name
    {L"-:5", {{L":5", L""}}},
    {L"--a:1", {{L"-a", L"1"}}},
    {L"-a\"b:c", {{L"a\"b", L"c"}}},  // quotes inside a name are part of it
    // Quoted values.
    {L"-a:\"x\"-b", {{L"a", L"x"}, {L"b", L""}}},
    {L"-a:\"x y\" -b:1", {{L"a", L"x"}}},    // a blank ends a value even inside quotes; yQ reopens
    {L"-a:\"\"", {{L"a", L"\""}}},           // -a:QQ: the closing quote is taken unexamined
    {L"-a:x\"y z\" -b", {{L"a", L"x\"y"}}},  // a quote inside an unquoted value is kept, then hides -b
    {L"\"foo -bar\" -show:5", {{L"show", L"5"}}},
    {L"-x:1 \"-y", {{L"x", L"1"}}},
    // Pieces still open at the end of the text.
    {L"-a:\"", {}},
    {L"-x:1 -", {{L"x", L"1"}}},
    {L"-x:1 /", {{L"x", L"1"}}},
    {L"-a:\"v", {{L"a", L"v"}}},
};

TEST(CommandLineParse, ScanningTableCases) {
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(testing::Message() << "text [" << std::string(c.text, c.text + wcslen(c.text)) << "]");
        CommandLine line;
        ASSERT_TRUE(line.Parse(c.text));
        EXPECT_EQ(c.text, line.RawText());
        // The loop below finds missing or wrong entries but not extra ones; the equal count rules
        // those out.
        EXPECT_EQ(c.expected.size(), line.Count());
        for (const auto& [name, value] : c.expected) {
            EXPECT_TRUE(line.HasSwitch(name)) << std::string(name.begin(), name.end());
            EXPECT_EQ(value, line.GetValue(name)) << std::string(name.begin(), name.end());
        }
    }
}

TEST(CommandLineParse, NamesFoldOnlyAsciiLetters) {
    CommandLine line;
    line.Parse(L"-SHOW:1 -\u00C9t\u00C9:2");
    EXPECT_TRUE(line.HasSwitch(L"show"));
    EXPECT_TRUE(line.HasSwitch(L"Show"));
    EXPECT_TRUE(line.HasSwitch(L"\u00C9T\u00C9"));
    EXPECT_FALSE(line.HasSwitch(L"\u00E9t\u00E9"));
    // An absent switch reads as empty, just like one given without a value, so only HasSwitch
    // tells the two apart.
    EXPECT_EQ(L"", line.GetValue(L"missing"));
}

// Each accepted text replaces RawText, while the table is merged: after the second text a keeps 1,
// b changes from 2 to 3 and c is added.
TEST(CommandLineParse, NullTextChangesNothingAndLaterTextsAddToTheTable) {
    CommandLine line;
    ASSERT_TRUE(line.Parse(L"-a:1 -b:2"));
    EXPECT_FALSE(line.Parse(nullptr));
    EXPECT_EQ(L"-a:1 -b:2", line.RawText());
    EXPECT_EQ(2u, line.Count());

    ASSERT_TRUE(line.Parse(L"-b:3 -c"));
    EXPECT_EQ(L"-b:3 -c", line.RawText());
    EXPECT_EQ(L"1", line.GetValue(L"a"));
    EXPECT_EQ(L"3", line.GetValue(L"b"));
    EXPECT_TRUE(line.HasSwitch(L"c"));
}

// Install wins over update in either order. A switch without a value means feature 1, while a
// value with no leading digits means 0; "12abc" reads as 12.
TEST(CommandLineValues, ModeAndFeatureIdFromTheSwitches) {
    struct Case {
        const wchar_t* text;
        qor::RunMode mode;
        int featureId;  // of the switch that chose the mode
    };
    const Case cases[] = {
        {L"", qor::RunMode::None, 0},
        {L"-qorinit:3&12 -show:5", qor::RunMode::None, 0},
        {L"-update", qor::RunMode::Upgrade, 1},
        {L"-update:", qor::RunMode::Upgrade, 1},
        {L"/Update:5 -show:590", qor::RunMode::Upgrade, 5},
        {L"-update:abc", qor::RunMode::Upgrade, 0},
        {L"-update:12abc", qor::RunMode::Upgrade, 12},
        {L"-install:3 -update:5", qor::RunMode::Enable, 3},
        {L"-update:5 -install", qor::RunMode::Enable, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        CommandLine line;
        line.Parse(c.text);
        EXPECT_EQ(c.mode, qor::ChooseRunMode(line));
        // With mode None no switch was chosen, so there is no feature id to compare.
        if (c.mode != qor::RunMode::None) {
            EXPECT_EQ(c.featureId,
                      line.GetFeatureId(c.mode == qor::RunMode::Enable ? L"install" : L"update"));
        }
    }
    // ReadNumber turns an empty value into 0; the default of 1 seen above for a bare "-update"
    // comes from GetFeatureId.
    CommandLine show;
    show.Parse(L"-show");
    EXPECT_EQ(0, CommandLine::ReadNumber(show.GetValue(L"show")));
}

// Without an ampersand the whole value is the second number, so "5" gives 0 and 5. In "3&12&7" the
// second part is "12&7", whose reading stops at the next ampersand and yields 12.
TEST(InstanceNumbers, SplitAtTheFirstAmpersand) {
    struct Case {
        const wchar_t* value;
        int first, second;
    };
    const Case cases[] = {
        {L"3&12", 3, 12}, {L"5", 0, 5},  {L"3&12&7", 3, 12}, {L"&9", 0, 9},
        {L"", 0, 0},      {L"3&", 3, 0}, {L"x&y", 0, 0},     {L"7a&8b", 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.value, c.value + wcslen(c.value)));
        // Starting from -1 proves that an expected 0 was really written by the call.
        int first = -1, second = -1;
        qor::SplitInstanceNumbers(c.value, &first, &second);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.second, second);
    }
}

TEST(InstanceNumbers, SetOnlyWhenQorinitIsGiven) {
    qor::g_firstInstance = qor::g_secondInstance = 0;
    CommandLine without;
    without.Parse(L"-update:1");
    qor::SetInstanceNumbers(without);
    EXPECT_EQ(0, qor::g_firstInstance);
    EXPECT_EQ(0, qor::g_secondInstance);

    CommandLine with;
    with.Parse(L"-update -qorinit:3&12");
    qor::SetInstanceNumbers(with);
    EXPECT_EQ(3, qor::g_firstInstance);
    EXPECT_EQ(12, qor::g_secondInstance);
    qor::g_firstInstance = qor::g_secondInstance = 0;
}

}  // namespace

}  // namespace qortest
