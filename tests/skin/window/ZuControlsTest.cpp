// The basic controls: check and radio boxes, images, icons, real-window holders, lines and the
// dialog button.
#include <gtest/gtest.h>

#include "skin/window/CZuCheckBox.h"
#include "skin/window/CZuImageWnd.h"
#include "skin/window/CZuLine.h"
#include "skin/window/CZuRealWnd.h"
#include "skin/window/ZuNotify.h"
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

class ZuControls : public ::testing::Test {
protected:
    ZuControls() {
        ZuLook::Look plain;
        plain.font = qortest::PlainFont();
        plain.text = RGB(0, 0, 0);
        look.styles["plain"] = plain;
    }
    TestLook look;
    TestHost host;
};

TEST_F(ZuControls, CheckBoxDrawsItsBoxInTheFirst13PixelsAndTextFrom17) {
    auto root = host.Load("<dlg><check pos='0,0,100,16' class=plain>WWW</check></dlg>", RECT{0, 0, 120, 16});
    CZuWindow* check = root->ChildAt(0);
    EXPECT_EQ(16, check->Rect().bottom - check->Rect().top);
    Dib dib(120, 16);
    root->PaintIntoRegion(dib.Dc(), nullptr);
    const RECT box = dib.Painted(RECT{0, 0, 17, 16});
    EXPECT_LT(box.left, box.right) << "no box drawn";
    EXPECT_LE(box.right, 13);
    const RECT text = dib.Painted(RECT{13, 0, 120, 16});
    EXPECT_GE(text.left, 17);
    EXPECT_LT(text.left, 30);
}

TEST_F(ZuControls, CheckBoxNaturalSizeAddsTheBoxAndAMinimumHeight) {
    look.styles["tiny"].font = qortest::PlainFont(-6);
    auto root =
        host.Load("<dlg><text pos='0,0' class=tiny>ab</text><check pos='0,0' class=tiny>ab</check></dlg>",
                  RECT{0, 0, 100, 100});
    const RECT& text = root->ChildAt(0)->Rect();
    const RECT& check = root->ChildAt(1)->Rect();
    EXPECT_EQ(text.right - text.left + 17, check.right - check.left);
    EXPECT_EQ(13, check.bottom - check.top);
}

TEST_F(ZuControls, TwoClicksOnACheckBoxReturnItToUncheckedWithOneClickNoticeEach) {
    auto root = host.Load("<dlg><check id=50000 pos='0,0,100,16'>x</check></dlg>", RECT{0, 0, 120, 16});
    CZuWindow* check = root->ChildAt(0);
    host.Click(*root, 5, 5);
    EXPECT_TRUE(check->HasState(ZU_STATE_CHECKED));
    host.Click(*root, 5, 5);
    EXPECT_FALSE(check->HasState(ZU_STATE_CHECKED));
    ASSERT_EQ(2, host.Count(ZN_CLICK));
    EXPECT_EQ(50000u, host.dialogNotices.back().item);
    EXPECT_EQ("check", host.dialogNotices.back().itemClass);
}

TEST_F(ZuControls, RadioBoxesOfOneGroupKeepExactlyOneChecked) {
    auto root = host.Load(
        "<dlg><radio id=1 group=g pos='0,0,20,10'/><radio id=2 group=g pos='20,0,40,10'/>"
        "<radio id=3 group=other pos='40,0,60,10'/></dlg>",
        RECT{0, 0, 80, 10});
    CZuWindow* a = root->FindChildById(1);
    CZuWindow* b = root->FindChildById(2);
    CZuWindow* other = root->FindChildById(3);
    host.Click(*root, 45, 5);
    host.Click(*root, 5, 5);
    EXPECT_TRUE(a->HasState(ZU_STATE_CHECKED));
    host.invalidations.clear();
    host.Click(*root, 25, 5);
    EXPECT_FALSE(a->HasState(ZU_STATE_CHECKED));
    EXPECT_TRUE(b->HasState(ZU_STATE_CHECKED));
    EXPECT_TRUE(other->HasState(ZU_STATE_CHECKED));
    ASSERT_EQ(1u, host.invalidations.size());  // the box that lost its check repaints
    EXPECT_EQ(a->Handle(), host.invalidations[0].item);
    host.Click(*root, 25, 5);
    EXPECT_TRUE(b->HasState(ZU_STATE_CHECKED));
    EXPECT_FALSE(a->HasState(ZU_STATE_CHECKED));
}

TEST_F(ZuControls, DestroyedRadioBoxLeavesItsGroup) {
    auto root = host.Load("<dlg><radio id=1 group=gone pos='0,0,20,10'/></dlg>", RECT{0, 0, 80, 10});
    root->FindChildById(1)->SendToWindow(WM_LBUTTONUP);
    root.reset();
    auto again = host.Load("<dlg><radio id=2 group=gone pos='0,0,20,10'/></dlg>", RECT{0, 0, 80, 10});
    again->FindChildById(2)->SendToWindow(WM_LBUTTONUP);  // must not touch the deleted box
    EXPECT_TRUE(again->FindChildById(2)->HasState(ZU_STATE_CHECKED));
}

TEST_F(ZuControls, ImageTakesItsSkinsSizeWhereTheSkinHasOne) {
    look.skins["both"].size = SIZE{30, 20};
    look.skins["tall"].size = SIZE{0, 20};
    const struct {
        const char* xml;
        RECT expected;
    } cases[] = {
        {"<img pos='0,0,-0,-0' skin=both/>", {0, 0, 30, 20}},
        {"<img pos='5,5,-0,-0' skin=tall/>", {5, 5, 100, 25}},
        {"<img pos='0,0,-0,-0' skin=missing/>", {0, 0, 100, 100}},
        {"<imgbtn pos='-40,1' skin=both/>", {60, 1, 90, 21}},
    };
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg>") + c.xml + "</dlg>", RECT{0, 0, 100, 100});
        EXPECT_TRUE(EqualRect(&c.expected, &root->ChildAt(0)->Rect())) << c.xml;
    }
}

TEST_F(ZuControls, ImageDrawsItsSubImageAndTheImageButtonItsState) {
    look.skins["s"].size = SIZE{10, 10};
    const struct {
        const char* xml;
        UINT state;
        int drawn;
    } cases[] = {
        {"<img skin=s sub=2 pos='0,0'/>", ZU_STATE_HOVER, 2},
        {"<img skin=s pos='0,0'/>", 0, -1},
        {"<imgbtn skin=s pos='0,0'/>", 0, 0},
        {"<imgbtn skin=s pos='0,0'/>", ZU_STATE_HOVER, 1},
        {"<imgbtn skin=s pos='0,0'/>", ZU_STATE_HOVER | ZU_STATE_PUSHED, 2},
        {"<imgbtn skin=s pos='0,0'/>", ZU_STATE_PUSHED | ZU_STATE_DISABLED, 3},
        // The disabled picture is the button's own state, as with the check box: a disabled
        // container around it leaves the button's picture alone.
        {"<dlg pos='0,0,-0,-0'><imgbtn skin=s pos='0,0'/></dlg>", ZU_STATE_DISABLED, 0},
    };
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg>") + c.xml + "</dlg>", RECT{0, 0, 20, 20});
        root->ChildAt(0)->SetState(c.state, true);
        look.ClearDraws();
        Dib dib(20, 20);
        root->PaintIntoRegion(dib.Dc(), nullptr);
        ASSERT_EQ(1u, look.skins["s"].draws.size()) << c.xml;
        EXPECT_EQ(c.drawn, look.skins["s"].draws[0].state) << c.xml << " " << c.state;
    }
}

TEST_F(ZuControls, RepaintOnStateChangeByControlAndStyle) {
    look.styles["hoverish"].textHover = RGB(1, 1, 1);
    look.skins["stateful"].ignoresState = false;
    look.skins["flat"];
    look.styles["stateskin"].skin = "stateful";
    look.styles["flatskin"].skin = "flat";
    const struct {
        const char* xml;
        bool repaints;
    } cases[] = {
        {"<text/>", false},
        {"<text class=hoverish/>", true},
        {"<text class=stateskin/>", true},
        {"<text class=flatskin/>", false},
        {"<button/>", true},
        {"<check/>", true},
        {"<imgbtn/>", true},
        {"<realwnd class=hoverish/>", false},
    };
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg>") + c.xml + "</dlg>", RECT{0, 0, 20, 20});
        EXPECT_EQ(c.repaints, root->ChildAt(0)->RepaintsOnStateChange()) << c.xml;
    }
}

TEST_F(ZuControls, IconIsSizeBySizeWhateverPosSays) {
    auto root = host.Load("<dlg><icon pos='2,3,-0,-0' oem=1 src=32512 size=24/><icon pos='0,0,-0,-0'/></dlg>",
                          RECT{0, 0, 100, 100});
    const RECT expected = {2, 3, 26, 27};
    EXPECT_TRUE(EqualRect(&expected, &root->ChildAt(0)->Rect()));
    const RECT standard = {0, 0, 16, 16};
    EXPECT_TRUE(EqualRect(&standard, &root->ChildAt(1)->Rect()));
    Dib dib(100, 100);
    root->PaintIntoRegion(dib.Dc(), nullptr);
    const RECT painted = dib.Painted();
    EXPECT_GE(painted.left, 2);
    EXPECT_GE(painted.top, 3);
    EXPECT_LE(painted.right, 26);
    EXPECT_LE(painted.bottom, 27);
    EXPECT_LT(painted.left, painted.right) << "the system icon was not drawn";
}

bool IsShown(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

TEST_F(ZuControls, HolderShownInsideAHiddenContainerKeepsItsRealWindowHidden) {
    HWND real = host.AddRealWindow(103);
    auto root = host.Load(
        "<dlg><dlg id=1 pos='0,0,-0,-0' show=0><realwnd id=103 pos='5,6,50,40' show=0/></dlg></dlg>",
        RECT{0, 0, 100, 100});
    CZuWindow* holder = root->FindChildById(103);
    CZuWindow* container = root->FindChildById(1);
    ASSERT_TRUE(holder && container);

    RECT placed;
    GetWindowRect(real, &placed);
    MapWindowPoints(HWND_DESKTOP, host.Host(), reinterpret_cast<POINT*>(&placed), 2);
    const RECT expected = {5, 6, 50, 40};
    EXPECT_TRUE(EqualRect(&expected, &placed));
    ASSERT_GE(host.Count(ZN_REALWND_MOVED), 1);
    EXPECT_EQ(103u, host.dialogNotices[0].item);

    holder->SendToWindow(WM_SHOWWINDOW, 1);
    EXPECT_FALSE(holder->HasState(ZU_STATE_HIDDEN));
    EXPECT_FALSE(IsShown(real));
    container->SendToWindow(WM_SHOWWINDOW, 1);
    EXPECT_TRUE(IsShown(real));
    container->SendToWindow(WM_SHOWWINDOW, 0);
    EXPECT_FALSE(IsShown(real));
    root->ShowHostedWindows(true);  // the view's request with the container still hidden
    EXPECT_FALSE(IsShown(real));
    container->SendToWindow(WM_SHOWWINDOW, 1);
    root.reset();  // destroying the holder hides its real window
    EXPECT_FALSE(IsShown(real));
}

TEST_F(ZuControls, HorizontalRuleOfWidth100DrawsA100PixelLine) {
    auto root = host.Load("<dlg><hr pos='10,5,110,5' crbg=FF0000/></dlg>", RECT{0, 0, 130, 20});
    Dib dib(130, 20);
    root->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_EQ(100, dib.CountColour(RECT{0, 0, 130, 20}, RGB(255, 0, 0)));
    EXPECT_EQ(100, dib.CountColour(RECT{10, 5, 110, 6}, RGB(255, 0, 0)));
}

TEST_F(ZuControls, LineStyleWordsAndUnknownStyleFails) {
    auto root = host.Load("<dlg><hr style=dashdot size=3/></dlg>", RECT{0, 0, 10, 10});
    auto* line = root->ChildAt(0);
    EXPECT_LT(line->ApplyAttribute("style", "wavy", false), 0);
    EXPECT_EQ(PS_DASHDOT, static_cast<CZuLine*>(line)->PenStyle());
    EXPECT_EQ(3, static_cast<CZuLine*>(line)->PenWidth());
}

TEST_F(ZuControls, DialogButtonActsAsOneControlAndItsChildrenTakeItsHoverColour) {
    look.styles["btn"].textHover = RGB(255, 0, 0);
    look.styles["btn"].text = RGB(0, 0, 255);
    look.styles["btn"].font = qortest::PlainFont();
    auto root = host.Load(
        "<dlg><dlgbtn id=9 pos='0,0,-0,-0' class=btn><text pos='0,0,-0,-0'>WWW</text></dlgbtn></dlg>",
        RECT{0, 0, 60, 20});
    EXPECT_EQ(root->ChildAt(0)->Handle(), root->HitTestPoint(5, 5));
    host.MoveTo(*root, 5, 5);
    Dib dib(60, 20);
    root->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_GT(dib.CountColour(RECT{0, 0, 60, 20}, RGB(255, 0, 0)), 0);
    EXPECT_EQ(0, dib.CountColour(RECT{0, 0, 60, 20}, RGB(0, 0, 255)));
    host.Click(*root, 5, 5);
    ASSERT_EQ(1, host.Count(ZN_CLICK));
    EXPECT_EQ("dlgbtn", host.dialogNotices.back().itemClass);
}

}  // namespace

}  // namespace qortest
