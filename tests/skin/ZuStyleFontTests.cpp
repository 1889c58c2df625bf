// Style attributes one by one, and fonts by 16-bit id from the pool.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "skin/ZuFontPool.h"
#include "skin/ZuStyle.h"

namespace qortest {

namespace {

TEST(ZuStyle, AttributeCases) {
    // Colours are read as three pairs of hex digits, and a pair with a bad digit counts as 0 as a
    // whole: "12g456" gives 12, 00, 56. Short input is filled from the left, so "ABC" gives AB,
    // 0C, 00. Margins and spacing are decimal, skip leading blanks and stop at the first other
    // character, so "3px" gives 3 and "x" gives 0.
    const struct {
        const char* name;
        const char* value;
        // The rows expect 1 for colours and known cursors, 0 for the other known attributes, and
        // E_FAIL for an unknown name or cursor value. Names and cursor values are case-sensitive,
        // as "Crtext" and "Hand" show.
        HRESULT result;
        std::function<bool(const ZuStyle&)> check;
    } cases[] = {
        {"crtext", "d21615", 1, [](const ZuStyle& s) { return s.textColour == RGB(0xD2, 0x16, 0x15); }},
        {"crtext", "D21615", 1, [](const ZuStyle& s) { return s.textColour == RGB(0xD2, 0x16, 0x15); }},
        {"crbg", "zz1615", 1, [](const ZuStyle& s) { return s.bgColour == RGB(0, 0x16, 0x15); }},
        {"crbghover", "12g456", 1, [](const ZuStyle& s) { return s.bgHoverColour == RGB(0x12, 0, 0x56); }},
        {"crhover", "ABC", 1, [](const ZuStyle& s) { return s.hoverColour == RGB(0xAB, 0x0C, 0); }},
        {"crdisabled", "", 1, [](const ZuStyle& s) { return s.disabledColour == 0; }},
        {"textmode", "25", 0,
         [](const ZuStyle& s) {
             // The value is hexadecimal: 0x25 is 0x20 (single line) + 0x04 (vertical centre) +
             // 0x01 (centre). Read as decimal, 25 would be 0x19 and set different flags.
             return s.textMode == static_cast<UINT>(DT_SINGLELINE | DT_VCENTER | DT_CENTER);
         }},
        {"textmode", "2x", 0, [](const ZuStyle& s) { return s.textMode == 0; }},
        {"margin", "10", 0, [](const ZuStyle& s) { return s.xMargin == 10 && s.yMargin == 10; }},
        {"y-margin", "-4", 0, [](const ZuStyle& s) { return s.xMargin == 0 && s.yMargin == -4; }},
        {"margin", " \t-7", 0, [](const ZuStyle& s) { return s.xMargin == -7 && s.yMargin == -7; }},
        {"spacing", "3px", 0, [](const ZuStyle& s) { return s.spacing == 3; }},
        {"linespacing", "x", 0, [](const ZuStyle& s) { return s.lineSpacing == 0; }},
        {"skin", "normalbtn", 0, [](const ZuStyle& s) { return s.skin == "normalbtn"; }},
        {"name", "title", 0, [](const ZuStyle& s) { return s.name == "title"; }},
        {"cursor", "hand", 1, [](const ZuStyle& s) { return s.cursor == 32649; }},
        {"cursor", "Hand", E_FAIL, [](const ZuStyle& s) { return s.cursor == 32512; }},
        {"cursor", "wait", E_FAIL, [](const ZuStyle& s) { return s.cursor == 32512; }},
        {"Crtext", "FF0000", E_FAIL, [](const ZuStyle& s) { return s.textColour == ZuRead::kNoColour; }},
        {"colour", "FF0000", E_FAIL, [](const ZuStyle& s) { return s.textColour == ZuRead::kNoColour; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A new style for each row, so the failing rows can check that the defaults (no colour,
        // arrow cursor) were left as they were.
        ZuStyle style;
        EXPECT_EQ(c.result, style.ApplyAttribute(c.name, c.value, true));
        EXPECT_TRUE(c.check(style));
    }
}

TEST(ZuStyle, CursorArrowAfterHand) {
    ZuStyle style;
    style.ApplyAttribute("cursor", "hand", true);
    // An explicit "arrow" must undo an earlier "hand", so a later attribute wins over the one
    // before it.
    EXPECT_EQ(1, style.ApplyAttribute("cursor", "arrow", false));
    EXPECT_EQ(32512u, style.cursor);
    EXPECT_TRUE(style.MatchesTag("style"));
    EXPECT_FALSE(style.MatchesTag("class"));
}

LOGFONTW LogFontOf(HFONT font) {
    // Zeroed first, so a failed GetObjectW gives a weight of 0, which matches none of the expected
    // weights.
    LOGFONTW lf{};
    ::GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

TEST(ZuFontPool, FontIdsFromStyleAttributes) {
    const LOGFONTW base = ZuFontPool::Instance().BaseLogFont();
    // The id is hexadecimal. In its low byte 4 is bold, 2 underline and 1 italic; its high byte is
    // a signed size step, so 02 is two pixels taller and FE two shorter. "1fe07" keeps only FE07:
    // bold, underlined, italic, two pixels shorter.
    const struct {
        const char* id;
        LONG weight;
        BYTE underline;
        BYTE italic;
        LONG heightStep;  // pixels taller than the base
    } cases[] = {
        {"0004", FW_BOLD, 0, 0, 0},    {"0002", FW_NORMAL, 1, 0, 0}, {"0204", FW_BOLD, 0, 0, 2},
        {"FE00", FW_NORMAL, 0, 0, -2}, {"0001", FW_NORMAL, 0, 1, 0}, {"1fe07", FW_BOLD, 1, 1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ZuStyle style;
        EXPECT_EQ(0, style.ApplyAttribute("font", c.id, true));
        ASSERT_NE(nullptr, style.font);
        LOGFONTW lf = LogFontOf(style.font);
        EXPECT_EQ(c.weight, lf.lfWeight);
        EXPECT_EQ(c.underline, lf.lfUnderline);
        EXPECT_EQ(c.italic, lf.lfItalic);
        // lfHeight is negative for a character height, so a taller font has a smaller number: with
        // a base of -12, a step of 2 gives -14 and a step of -2 gives -10.
        EXPECT_EQ(base.lfHeight - c.heightStep, lf.lfHeight);
        EXPECT_EQ(std::wstring(base.lfFaceName), lf.lfFaceName);
    }
}

TEST(ZuFontPool, FontsAreKeptPerIdAndShared) {
    ZuFontPool& pool = ZuFontPool::Instance();
    // Comparing handles, not font properties, shows that the second call returns the same font
    // object and does not create another.
    EXPECT_EQ(pool.GetFont(0x0204), pool.GetFont(0x0204));
    EXPECT_EQ(pool.GetFont(0x0004), pool.GetFont(0x10004)) << "only the low 16 bits name a font";
    EXPECT_NE(pool.GetFont(0x0004), pool.GetFont(0x0002));
    ZuStyle a, b;
    a.ApplyAttribute("hoverfont", "0002", true);
    b.ApplyAttribute("font", "0002", true);
    // Both attributes resolve through the same pool, so two styles can hold one handle; deleting
    // it through one style would break the other.
    EXPECT_EQ(a.hoverFont, b.font);
}

TEST(ZuFontPool, DefaultFontIsTheBaseWithTheChosenFace) {
    ZuFontPool& pool = ZuFontPool::Instance();
    LOGFONTW lf = LogFontOf(pool.DefaultFont());
    EXPECT_EQ(-12, lf.lfHeight);
    EXPECT_EQ(pool.FaceName(), lf.lfFaceName);
    // The face can be reported under its Chinese or its English name, and both must get ClearType;
    // other faces get plain antialiasing.
    const bool clearType = pool.FaceName() == L"微软雅黑" || pool.FaceName() == L"Microsoft YaHei";
    EXPECT_EQ(clearType ? CLEARTYPE_QUALITY : ANTIALIASED_QUALITY, lf.lfQuality);
}

TEST(ZuFontPool, FaceChoiceFollowsTheOrderedTest) {
    // The rows fix the order of preference: 微软雅黑, Microsoft YaHei, 宋体, SimSun, and 宋体 again when
    // none is found. The third row, for example, has both 宋体 and SimSun installed and must give
    // 宋体.
    const struct {
        std::set<std::wstring> installed;
        const wchar_t* face;
    } cases[] = {
        {{}, L"宋体"},
        {{L"SimSun & NSimSun (TrueType)"}, L"SimSun"},
        {{L"SimSun & NSimSun (TrueType)", L"宋体 & 新宋体 (TrueType)"}, L"宋体"},
        {{L"Microsoft YaHei (TrueType)", L"宋体 & 新宋体 (TrueType)"}, L"Microsoft YaHei"},
        {{L"Microsoft YaHei (TrueType)", L"微软雅黑 (TrueType)", L"SimSun & NSimSun (TrueType)"},
         L"微软雅黑"},
        {{L"Microsoft YaHei"}, L"宋体"},  // the value names must match whole
    };
    for (const auto& c : cases) {
        // The lookup is passed in as a predicate, so the result depends on the row's set and not
        // on the fonts of the machine running the test.
        std::wstring face =
            ZuFontPool::ChooseFace([&](const wchar_t* value) { return c.installed.count(value) > 0; });
        EXPECT_EQ(c.face, face);
    }
}

}  // namespace

}  // namespace qortest
