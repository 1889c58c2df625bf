// The tab control: header strip, selection and refusal, splitters, pages.
#include <gtest/gtest.h>

#include "skin/window/CZuTabCtrl.h"
#include "skin/window/ZuNotify.h"
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

// Members are destroyed in reverse order: the dialog goes first, then the host window, then the
// look that answers skin lookups. Keep root_ last so that the windows never outlive what they draw
// with or send notices to.
class ZuTabs : public ::testing::Test {
protected:
    // Builds a fresh dialog whose only child is the tab control, which is why ChildAt(0) can be
    // cast. Assigning root_ destroys the dialog of an earlier call, so a pointer from that call
    // must not be used afterwards.
    CZuTabCtrl* Tabs(const std::string& attributes, const std::string& pages) {
        root_ =
            host.Load("<dlg><tabctrl id=77 pos='0,0,-0,-0' " + attributes + ">" + pages + "</tabctrl></dlg>",
                      RECT{0, 0, 300, 200});
        return static_cast<CZuTabCtrl*>(root_->ChildAt(0));
    }
    TestLook look;
    TestHost host;
    std::unique_ptr<CZuDialog> root_;
};

// Each page is filled by one text of its own colour, red, blue and green, so a single pixel tells
// which page was painted. The middle page is left out of the strip by hide=1 but keeps its index,
// so the third page is still number 2.
const char kThreePages[] =
    "<tab title=A><text id=1 pos='0,0,-0,-0' crbg=FF0000/></tab>"
    "<tab title=B hide=1><text id=2 pos='0,0,-0,-0' crbg=0000FF/></tab>"
    "<tab title=C><text id=3 pos='0,0,-0,-0' crbg=00FF00/></tab>";

TEST_F(ZuTabs, HeadersStepOverPagesHiddenFromTheStrip) {
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20 tabspacing=4 tabpos=10", kThreePages);
    ASSERT_EQ(3, tabs->PageCount());
    RECT header;
    ASSERT_TRUE(tabs->TabHeaderRect(0, header));
    // The strip starts at tabpos 10 and a header is 80 wide, giving 10 to 90. The hidden page
    // takes neither width nor spacing, so the next header starts at 90 + 4 = 94 and ends at 174.
    const RECT first = {10, 0, 90, 20};
    EXPECT_TRUE(EqualRect(&first, &header));
    EXPECT_FALSE(tabs->TabHeaderRect(1, header));
    ASSERT_TRUE(tabs->TabHeaderRect(2, header));
    const RECT third = {94, 0, 174, 20};
    EXPECT_TRUE(EqualRect(&third, &header));

    // Sweeps the whole strip in 3-pixel steps, gaps and empty end included, as no click position
    // may reach the hidden page.
    for (int x = 0; x < 300; x += 3) {
        host.Click(*root_, x, 10);
        EXPECT_NE(1, tabs->CurrentTab()) << x;
    }
}

TEST_F(ZuTabs, TabWidthFromTheSkinAndLeftAlignment) {
    // With no tabwidth or tabheight given, the skin's size is used instead: the third page's
    // header starts at 60 + 4 = 64 and is 18 high. The entry must exist before the control is laid
    // out.
    look.skins["tab"].size = SIZE{60, 18};
    CZuTabCtrl* tabs = Tabs("tabskin=tab tabspacing=4", kThreePages);
    RECT header;
    ASSERT_TRUE(tabs->TabHeaderRect(2, header));
    EXPECT_EQ(64, header.left);
    EXPECT_EQ(18, header.bottom);
    CZuTabCtrl* left = Tabs("tabskin=tab tabspacing=4 tabalign=left tabpos=3", kThreePages);
    ASSERT_TRUE(left->TabHeaderRect(2, header));
    // Left alignment stacks the headers downwards, so spacing and tabpos act vertically. One step
    // is 18 + 4 = 22, which puts the second visible header at 3 + 22 = 25, ending at 43.
    const RECT down = {0, 3 + 22, 60, 3 + 22 + 18};
    EXPECT_TRUE(EqualRect(&down, &header));
    EXPECT_LT(left->ApplyAttribute("tabalign", "bottom", false), 0);
}

TEST_F(ZuTabs, ClickingAHeaderAsksTheDialogAndSwitchesPages) {
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20 tabspacing=4 tabpos=10 framepos=5", kThreePages);
    // The page area begins below the strip and the frame gap: 20 + 5 = 25.
    const RECT page = {0, 25, 300, 200};
    EXPECT_TRUE(EqualRect(&page, &tabs->PageRect()));
    EXPECT_TRUE(EqualRect(&page, &tabs->Page(2)->Rect()));  // hidden pages are placed too
    EXPECT_EQ(tabs->Handle(), tabs->HitTestPoint(5, 22));   // strip and frame gap answer the control
    EXPECT_EQ(root_->FindChildById(1)->Handle(), root_->HitTestPoint(5, 100));

    // x = 100 lies in the header from 94 to 174. That is the second header on screen but page
    // index 2, and the notice must carry the page index.
    host.Click(*root_, 100, 10);
    EXPECT_EQ(2, tabs->CurrentTab());
    ASSERT_EQ(1, host.Count(ZN_TAB_CHANGING));
    // A click also sends other notices, so the right one is searched for by its code. The pointer
    // goes into the vector and holds only until another notice is added.
    const qortest::HostNotice* changing = nullptr;
    for (const auto& n : host.dialogNotices)
        if (n.code == ZN_TAB_CHANGING) changing = &n;
    EXPECT_EQ(77u, changing->item);
    EXPECT_EQ(2, changing->newIndex);
    EXPECT_EQ(0, changing->oldIndex);
    EXPECT_TRUE(tabs->Page(0)->HasState(ZU_STATE_HIDDEN));
    EXPECT_FALSE(tabs->Page(2)->HasState(ZU_STATE_HIDDEN));
    EXPECT_EQ(root_->FindChildById(3)->Handle(), root_->HitTestPoint(5, 100));

    // The state bits alone do not prove what is drawn, so the dialog is painted and a pixel inside
    // the page area is read.
    Dib dib(300, 200);
    root_->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_EQ(RGB(0, 255, 0), dib.At(150, 100));
}

TEST_F(ZuTabs, RefusedChangeKeepsTheOldPageShownAndPainted) {
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20 tabspacing=4 tabpos=10", kThreePages);
    // The dialog procedure now writes a refusal into the tab change record before the send returns
    // to the control.
    host.refuseTabChange = true;
    host.invalidations.clear();
    host.Click(*root_, 100, 10);
    EXPECT_EQ(1, host.Count(ZN_TAB_CHANGING));
    EXPECT_EQ(0, tabs->CurrentTab());
    EXPECT_FALSE(tabs->Page(0)->HasState(ZU_STATE_HIDDEN));
    EXPECT_TRUE(tabs->Page(2)->HasState(ZU_STATE_HIDDEN));
    // Selecting from code is refused in the same way as a click, and the caller learns it from the
    // result.
    EXPECT_FALSE(tabs->SelectTab(2));
    Dib dib(300, 200);
    root_->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_EQ(RGB(255, 0, 0), dib.At(150, 100));
    // Not one pixel of the refused page may appear, even outside the point tested above.
    EXPECT_EQ(0, dib.CountColour(RECT{0, 0, 300, 200}, RGB(0, 255, 0)));
}

TEST_F(ZuTabs, SelectTabOutOfRangeFailsAndTheSameIndexSucceeds) {
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20", kThreePages);
    EXPECT_FALSE(tabs->SelectTab(5));
    // Choosing the page that is already current counts as success, unlike an index past the last
    // page.
    EXPECT_TRUE(tabs->SelectTab(0));
    EXPECT_EQ(0, tabs->CurrentTab());
}

TEST_F(ZuTabs, SplittersOnlyBetweenVisibleTabs) {
    // A height of 0 does not make the splitter vanish: it is drawn over the full 20 pixels of the
    // strip. Only the width of 2 narrows it, centred in the gap from 90 to 94.
    look.skins["split"].size = SIZE{2, 0};
    // Splitters number one less than the visible tabs. In the second case pages 0 and 2 are
    // visible, so one splitter is due, and the trailing hidden page adds none.
    const struct {
        const char* pages;
        size_t splitters;
    } cases[] = {
        {"<tab/><tab/><tab/>", 2},
        {"<tab/><tab hide=1/><tab/><tab hide=1/>", 1},
        {"<tab/><tab hide=1/>", 0},
    };
    for (const auto& c : cases) {
        Tabs("tabwidth=80 tabheight=20 tabspacing=4 tabpos=10 splitterskin=split", c.pages);
        // The skin table outlives each dialog in this loop, so draws recorded for an earlier case
        // have to be dropped before counting.
        look.ClearDraws();
        Dib dib(300, 200);
        root_->PaintIntoRegion(dib.Dc(), nullptr);
        const auto& draws = look.skins["split"].draws;
        ASSERT_EQ(c.splitters, draws.size()) << c.pages;
        if (!draws.empty()) {
            const RECT gap = {91, 0, 93, 20};  // the 4-pixel gap after the first header, narrowed to 2
            EXPECT_TRUE(EqualRect(&gap, &draws[0].rect)) << c.pages;
            // A splitter has no state of its own and passes -1, while headers use 0, 1 and 2.
            EXPECT_EQ(-1, draws[0].state);
        }
    }
}

TEST_F(ZuTabs, HeadersDrawInTheirStates) {
    look.skins["tab"].size = SIZE{60, 18};
    CZuTabCtrl* tabs = Tabs("tabskin=tab tabspacing=4", "<tab/><tab/><tab/>");
    // Headers are 60 wide with a gap of 4, so the second spans 64 to 124 and contains x = 70.
    host.MoveTo(*root_, 70, 5);  // over the second header
    EXPECT_EQ(1, tabs->HoveredTab());
    look.ClearDraws();
    Dib dib(300, 200);
    root_->PaintIntoRegion(dib.Dc(), nullptr);
    // Painting goes through the other headers in page order and leaves the current one to the end,
    // so the draw index is not the page index.
    const auto& draws = look.skins["tab"].draws;
    ASSERT_EQ(3u, draws.size());
    EXPECT_EQ(1, draws[0].state);  // the hovered second tab
    EXPECT_EQ(0, draws[1].state);
    EXPECT_EQ(2, draws[2].state);  // the current tab comes last
    EXPECT_EQ(0, draws[2].rect.left);
    // This point is below the 18-pixel strip, so leaving the headers for the page must clear the
    // hover.
    host.MoveTo(*root_, 5, 100);
    EXPECT_EQ(-1, tabs->HoveredTab());
}

TEST_F(ZuTabs, FirstPageHiddenFromTheStripMakesTheFirstVisibleOneCurrent) {
    // Page 0 cannot be the starting page because it has no header to select it by, so the choice
    // moves on to index 1.
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20", "<tab hide=1/><tab/><tab/>");
    EXPECT_EQ(1, tabs->CurrentTab());
    EXPECT_TRUE(tabs->Page(0)->HasState(ZU_STATE_HIDDEN));
    EXPECT_FALSE(tabs->Page(1)->HasState(ZU_STATE_HIDDEN));
    EXPECT_TRUE(tabs->Page(2)->HasState(ZU_STATE_HIDDEN));
}

TEST_F(ZuTabs, FindChildByIdSearchesPagesInOrder) {
    // Both pages hold a text with id 7, and the one on the earlier page wins. The search also
    // finds the page objects themselves, here by id 5.
    Tabs("", "<tab id=5><text id=7 tip=first/></tab><tab><text id=7 tip=second/></tab>");
    EXPECT_EQ(L"first", root_->FindChildById(7)->Tip());
    EXPECT_STREQ("tab", root_->FindChildById(5)->GetTagName());
}

// The real windows are created without WS_VISIBLE, so a visible style afterwards can only come
// from the dialog showing them.
TEST_F(ZuTabs, OnlyTheCurrentPageShowsItsRealWindows) {
    HWND first = host.AddRealWindow(31);
    HWND second = host.AddRealWindow(32);
    CZuTabCtrl* tabs = Tabs("tabwidth=80 tabheight=20",
                            "<tab><realwnd id=31 pos='0,0,9,9'/></tab>"
                            "<tab><realwnd id=32 pos='0,0,9,9'/></tab>");
    root_->ShowHostedWindows(true);
    // The style bit is read directly because IsWindowVisible also asks the ancestors, and the test
    // dialog is never shown.
    EXPECT_TRUE(GetWindowLongW(first, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongW(second, GWL_STYLE) & WS_VISIBLE);
    tabs->SelectTab(1);
    EXPECT_FALSE(GetWindowLongW(first, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongW(second, GWL_STYLE) & WS_VISIBLE);
}

}  // namespace

}  // namespace qortest
