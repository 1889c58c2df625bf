// Rich text: markup, line breaking, links with hover and click, and replacing the markup.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>

#include "skin/window/CZuRichText.h"
#include "skin/window/ZuNotify.h"
#include "skin/window/ZuTextControls.h"
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

class ZuRich : public ::testing::Test {
protected:
    ZuRich() {
        ZuLook::Look lk;
        lk.font = look.FontById(4);
        lk.text = RGB(0, 0, 255);
        lk.textHover = RGB(255, 0, 0);
        look.styles["lk"] = lk;
    }
    CZuRichText* Rich(const std::string& element, RECT area) {
        root_ = host.Load("<dlg>" + element + "</dlg>", area);
        return static_cast<CZuRichText*>(root_->ChildAt(0));
    }
    int TextWidth(const wchar_t* text) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, look.FontById(0));
        SIZE size;
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size.cx;
    }
    TestLook look;
    TestHost host;
    std::unique_ptr<CZuDialog> root_;
};

TEST_F(ZuRich, BreakStartsASecondLineOneLineSpacingLower) {
    CZuRichText* rich = Rich("<richtext pos='0,0,200,60'>Hello<br/>Hello</richtext>", RECT{0, 0, 200, 60});
    Dib dib(200, 60);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    const RECT first = dib.Painted(RECT{0, 0, 200, 20});
    const RECT second = dib.Painted(RECT{0, 20, 200, 60});
    ASSERT_LT(first.left, first.right);
    ASSERT_LT(second.left, second.right);
    EXPECT_EQ(first.top + 20, second.top);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
}

TEST_F(ZuRich, LongWordBreaksBetweenCharacters) {
    const int w = TextWidth(L"W");
    const int perLine = 40 / w;
    ASSERT_GE(perLine, 1);
    CZuRichText* rich = Rich("<richtext pos='0,0,40,200'>WWWWWWWWWWWW</richtext>", RECT{0, 0, 40, 200});
    Dib dib(40, 200);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    const int lines = (12 + perLine - 1) / perLine;
    for (int line = 0; line < lines; ++line) {
        const RECT band = dib.Painted(RECT{0, line * 20, 40, line * 20 + 20});
        EXPECT_LT(band.left, band.right) << "line " << line;
        const int chars = std::min(perLine, 12 - line * perLine);
        EXPECT_LE(band.right, chars * w) << "line " << line;
        EXPECT_GT(band.right, (chars - 1) * w) << "line " << line;
    }
    EXPECT_EQ(0, dib.Painted(RECT{0, lines * 20, 40, 200}).right);
}

// An error code at the end of a line is not cut in two: it starts the next line whole.
TEST_F(ZuRich, AWordThatFitsALineMovesToTheNextLineWhole) {
    const int width = TextWidth(L"ab ") + TextWidth(L"0x8000003C") - 2;
    CZuRichText* rich = Rich("<richtext pos='0,0," + std::to_string(width) + ",100'>ab 0x8000003C</richtext>",
                             RECT{0, 0, width, 100});
    Dib dib(width, 100);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    const std::vector<RECT>& runs = rich->TextRects();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(0, runs[1].left);
    EXPECT_EQ(TextWidth(L"0x8000003C"), runs[1].right - runs[1].left);
    EXPECT_GT(runs[1].top, runs[0].top);
}

TEST_F(ZuRich, CharacterWiderThanTheLineStillTakesALineOfItsOwn) {
    CZuRichText* rich = Rich("<richtext pos='0,0,3,100'>WW</richtext>", RECT{0, 0, 3, 100});
    Dib dib(3, 100);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_LT(dib.Painted(RECT{0, 0, 3, 20}).left, dib.Painted(RECT{0, 0, 3, 20}).right);
    EXPECT_LT(dib.Painted(RECT{0, 20, 3, 40}).left, dib.Painted(RECT{0, 20, 3, 40}).right);
    EXPECT_EQ(0, dib.Painted(RECT{0, 40, 3, 100}).right);
}

TEST_F(ZuRich, ColourElementColoursOnlyItsContent) {
    CZuRichText* rich =
        Rich("<richtext pos='0,0,100,40'><c color=FF0000>WW</c><br/>WW</richtext>", RECT{0, 0, 100, 40});
    Dib dib(100, 40);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_GT(dib.CountColour(RECT{0, 0, 100, 20}, RGB(255, 0, 0)), 0);
    EXPECT_EQ(0, dib.CountColour(RECT{0, 20, 100, 40}, RGB(255, 0, 0)));
    EXPECT_GT(dib.CountColour(RECT{0, 20, 100, 40}, RGB(0, 0, 0)), 0);
}

TEST_F(ZuRich, CentredStyleCentresTheLine) {
    look.styles["mid"].textMode = 0x25;
    CZuRichText* rich = Rich("<richtext pos='0,0,200,20' class=mid>Hello</richtext>", RECT{0, 0, 200, 20});
    Dib dib(200, 20);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    const RECT painted = dib.Painted();
    EXPECT_NEAR(painted.left, 200 - painted.right, 2);
}

TEST_F(ZuRich, ClickOnLinkSevenSendsAClickWithClassRichtext) {
    CZuRichText* rich = Rich("<richtext pos='0,0,300,40' linkclass=lk>go <a id=7>here</a> now</richtext>",
                             RECT{0, 0, 300, 40});
    Dib dib(300, 40);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    ASSERT_EQ(1u, rich->Links().size());
    const RECT link = rich->Links()[0].rect;
    EXPECT_EQ(L"here", rich->Links()[0].text);
    EXPECT_GT(dib.CountColour(link, RGB(0, 0, 255)), 0);  // drawn in the link style's colour

    host.MoveTo(*root_, link.left + 2, link.top + 2);
    EXPECT_EQ(0, rich->HoveredLink());
    ASSERT_EQ(1u, host.invalidations.size());
    EXPECT_TRUE(EqualRect(&link, &host.invalidations[0].rect));
    host.Press(*root_, link.left + 2, link.top + 2);
    host.Release(*root_, link.left + 2, link.top + 2);
    ASSERT_EQ(1, host.Count(ZN_CLICK));
    const qortest::HostNotice& click = host.dialogNotices.back();
    EXPECT_EQ(7u, click.item);
    EXPECT_EQ("richtext", click.itemClass);
    EXPECT_EQ(host.Host(), click.from);
    EXPECT_EQ(static_cast<UINT_PTR>(kZuViewControlId), click.idFrom);

    host.MoveTo(*root_, 1, 30);
    EXPECT_EQ(-1, rich->HoveredLink());
}

TEST_F(ZuRich, PressOnOneLinkAndReleaseOnAnotherSendsNothing) {
    CZuRichText* rich =
        Rich("<richtext pos='0,0,300,40' linkclass=lk><a id=7>one</a><a id=8>two</a><a>x</a></richtext>",
             RECT{0, 0, 300, 40});
    Dib dib(300, 40);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    ASSERT_EQ(3u, rich->Links().size());
    const RECT a = rich->Links()[0].rect, b = rich->Links()[1].rect;
    host.Press(*root_, a.left + 1, a.top + 1);
    host.Release(*root_, b.left + 1, b.top + 1);
    EXPECT_EQ(0, host.Count(ZN_CLICK));
    EXPECT_EQ(0u, rich->Links()[2].id);  // no "id": reports 0
}

TEST_F(ZuRich, HoverFontOfAStyleWithoutItsOwnFontStaysOnTheHoveredLink) {
    ZuLook::Look hoverOnly;
    hoverOnly.text = RGB(0, 0, 255);
    hoverOnly.hoverFont = look.FontById(4);
    look.styles["hoverbold"] = hoverOnly;
    CZuRichText* rich = Rich(
        "<richtext pos='0,0,300,40' linkclass=hoverbold>"
        "<a id=1>WWWW</a> and then <a id=2>WWWW</a></richtext>",
        RECT{0, 0, 300, 40});
    Dib before(300, 40), hovered(300, 40);
    rich->PaintIntoRegion(before.Dc(), nullptr);
    ASSERT_EQ(2u, rich->Links().size());
    const RECT first = rich->Links()[0].rect, second = rich->Links()[1].rect;
    host.MoveTo(*root_, first.left + 1, first.top + 1);
    ASSERT_EQ(0, rich->HoveredLink());
    rich->PaintIntoRegion(hovered.Dc(), nullptr);
    // The second link looks as it did before the first was hovered.
    for (int y = second.top; y < second.bottom; ++y)
        for (int x = second.left; x < second.right; ++x)
            ASSERT_EQ(before.At(x, y), hovered.At(x, y)) << x << "," << y;
}

TEST_F(ZuRich, RepaintsDrawTheSameAsTheFirstPaint) {
    CZuRichText* rich =
        Rich("<richtext pos='0,0,120,60' linkclass=lk>ab <a id=1>WWWWW</a> cd ef gh ij</richtext>",
             RECT{0, 0, 120, 60});
    Dib first(120, 60), later(120, 60);
    rich->PaintIntoRegion(first.Dc(), nullptr);
    rich->PaintIntoRegion(later.Dc(), nullptr);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(first.At(x, y), later.At(x, y)) << x << "," << y;
}

TEST_F(ZuRich, MalformedMarkupIsRejectedAndTheOldTextStays) {
    CZuRichText* rich = Rich("<richtext id=101 pos='0,0,100,20'>old</richtext>", RECT{0, 0, 100, 20});
    const struct {
        const char* markup;
        bool accepted;
    } cases[] = {
        {"a & b", false},  {"a < b", false},           {"<b>open", false}, {"x &#x41; &#65; &amp;", true},
        {"&nbsp;", false}, {"<b>bold</b><br/>", true}, {"R&D", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.accepted, SetRichTextOf(rich, c.markup)) << c.markup;
        if (!c.accepted) {
            const TiXmlNode* text = rich->Content()->FirstChild();
            ASSERT_TRUE(text && text->ToText()) << c.markup;
            EXPECT_STREQ("old", text->Value()) << c.markup;
        } else {
            SetRichTextOf(rich, "old");
        }
    }
    CZuStatic other;
    EXPECT_FALSE(SetRichTextOf(&other, "fine"));
    EXPECT_FALSE(SetRichTextOf(nullptr, "fine"));
}

TEST_F(ZuRich, NewMarkupRepaintsAndIsLaidOutAgain) {
    CZuRichText* rich =
        Rich("<richtext pos='0,0,300,20' linkclass=lk><a id=1>one</a></richtext>", RECT{0, 0, 300, 20});
    Dib dib(300, 20);
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    ASSERT_EQ(1u, rich->Links().size());
    host.invalidations.clear();
    ASSERT_TRUE(SetRichTextOf(rich, "<a id=2>two</a> and <a id=3>three</a>"));
    EXPECT_TRUE(rich->Links().empty());
    ASSERT_EQ(1u, host.invalidations.size());
    rich->PaintIntoRegion(dib.Dc(), nullptr);
    ASSERT_EQ(2u, rich->Links().size());
    EXPECT_EQ(3u, rich->Links()[1].id);
}

}  // namespace

}  // namespace qortest
