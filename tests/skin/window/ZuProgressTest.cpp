// The progress bar: fill, percentage text, stored range fixes, skins and the marquee.
#include <gtest/gtest.h>

#include <algorithm>

#include "skin/window/CZuProgress.h"
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

const COLORREF kFill = RGB(0x42, 0x61, 0x90);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);

class ZuProgressBar : public ::testing::Test {
protected:
    ZuProgressBar() {
        ZuLook::Look pc;
        pc.text = kRed;
        pc.font = qortest::PlainFont();
        look.styles["pc"] = pc;
    }
    CZuProgress* Bar(const std::string& attributes, RECT area) {
        root_ = host.Load("<dlg><progress " + attributes + "/></dlg>", area);
        return static_cast<CZuProgress*>(root_->ChildAt(0));
    }
    TestLook look;
    TestHost host;
    std::unique_ptr<CZuDialog> root_;
};

TEST_F(ZuProgressBar, PercentTextIsCentredAndShowsInTheBackgroundColourOverTheFill) {
    CZuProgress* bar =
        Bar("pos='0,0,60,20' class=pc crbg=00FF00 min=0 max=100 value=37 showpercent=1", RECT{0, 0, 60, 20});
    Dib dib(60, 20);
    SIZE text;
    HGDIOBJ old = SelectObject(dib.Dc(), look.styles["pc"].font);
    GetTextExtentPoint32W(dib.Dc(), L"37%", 3, &text);
    SelectObject(dib.Dc(), old);
    const int textLeft = (60 - text.cx) / 2;
    // 37 percent of the 56-pixel inner width, two pixels in
    const RECT fill = {2, 2, 2 + 20, 18};
    ASSERT_LT(textLeft, fill.right) << "the text should reach into the fill for this case";

    bar->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_GT(dib.CountColour(fill, kFill), 0);
    EXPECT_EQ(0, dib.CountColour(RECT{fill.right, 2, 58, 18}, kFill));
    EXPECT_EQ(0, dib.CountColour(fill, kRed));
    EXPECT_GT(dib.CountColour(fill, kGreen), 0);
    EXPECT_EQ(0, dib.CountColour(RECT{fill.right, 0, 60, 20}, kGreen));
    int rightmostRed = -1;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y)
            if (dib.At(x, y) == kRed || dib.At(x, y) == kGreen) rightmostRed = std::max(rightmostRed, x);
    EXPECT_NEAR(textLeft + text.cx, rightmostRed + 1, 2);  // centred: ends where a centred text ends
}

TEST_F(ZuProgressBar, PercentTextIsTheExactTruncatedPercentage) {
    // Text and background colour alike, so the drawn text can be compared with a reference drawing.
    const struct {
        const char* attributes;
        const wchar_t* text;
    } cases[] = {
        {"min=0 max=100 value=30", L"30%"},
        {"min=0 max=100 value=57", L"57%"},
        {"min=0 max=3 value=2", L"66%"},
        {"min=0 max=100 value=100", L"100%"},
    };
    for (const auto& c : cases) {
        CZuProgress* bar =
            Bar(std::string("pos='0,0,80,20' class=pc crbg=FF0000 showpercent=1 ") + c.attributes,
                RECT{0, 0, 80, 20});
        Dib dib(80, 20), reference(80, 20);
        bar->PaintIntoRegion(dib.Dc(), nullptr);
        HGDIOBJ old = SelectObject(reference.Dc(), look.styles["pc"].font);
        SetTextColor(reference.Dc(), kRed);
        RECT all = {0, 0, 80, 20};
        DrawTextW(reference.Dc(), c.text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(reference.Dc(), old);
        EXPECT_EQ(reference.CountColour(all, kRed), dib.CountColour(all, kRed)) << c.attributes;
    }
}

TEST_F(ZuProgressBar, DrawingStoresTheSwappedRangeAndTheClampedValue) {
    const struct {
        const char* attributes;
        int min, max, value;
        LONG fillRight;  // right edge of the built-in fill in a 104-pixel bar (inner 2..102)
    } cases[] = {
        {"min=100 max=0 value=30", 0, 100, 30, 2 + 30},
        {"min=0 max=100 value=150", 0, 100, 100, 102},
        {"min=0 max=100 value=-5", 0, 100, 100, 102},  // compared unsigned: -5 is very large
        {"min=10 max=10 value=5", 10, 10, 5, 2},       // an empty range draws no fill and keeps its numbers
    };
    for (const auto& c : cases) {
        CZuProgress* bar = Bar(std::string("pos='0,0,104,10' ") + c.attributes, RECT{0, 0, 104, 10});
        Dib dib(104, 10);
        bar->PaintIntoRegion(dib.Dc(), nullptr);
        EXPECT_EQ(c.min, bar->Min()) << c.attributes;
        EXPECT_EQ(c.max, bar->Max()) << c.attributes;
        EXPECT_EQ(c.value, bar->Value()) << c.attributes;
        if (c.fillRight > 2) {
            EXPECT_EQ(kFill, dib.At(c.fillRight - 1, 5)) << c.attributes;
        }
        EXPECT_NE(kFill, dib.At(c.fillRight, 5)) << c.attributes;
    }
}

TEST_F(ZuProgressBar, DialogBarIs17TallWithA13PixelFillTwoPixelsIn) {
    look.skins["progress_bg"] = qortest::TestSkin{RGB(200, 200, 200), SIZE{0, 17}};
    look.skins["progress_pos"] = qortest::TestSkin{RGB(0, 0, 255), SIZE{0, 13}};
    look.styles["body"].xMargin = 9;
    root_ = host.Load(
        "<body class=body><progress id=102 pos='10,38,-10,55' bgskin=progress_bg posskin=progress_pos min=0 "
        "max=100 "
        "value=50 showpercent=1/></body>",
        RECT{0, 30, 490, 278});
    CZuWindow* bar = root_->FindChildById(102);
    const RECT expected = {19, 68, 471, 85};
    ASSERT_TRUE(EqualRect(&expected, &bar->Rect()));
    Dib dib(490, 300);
    bar->PaintIntoRegion(dib.Dc(), nullptr);
    ASSERT_EQ(1u, look.skins["progress_pos"].draws.size());
    const RECT fill = look.skins["progress_pos"].draws[0].rect;
    const RECT half = {21, 70, 21 + 448 / 2, 83};
    EXPECT_TRUE(EqualRect(&half, &fill))
        << fill.left << "," << fill.top << "," << fill.right << "," << fill.bottom;
    ASSERT_EQ(1u, look.skins["progress_bg"].draws.size());
    EXPECT_TRUE(EqualRect(&expected, &look.skins["progress_bg"].draws[0].rect));
}

TEST_F(ZuProgressBar, BarHeightFollowsTheTrackSkin) {
    look.skins["track"].size = SIZE{7, 17};
    look.skins["flat"].size = SIZE{7, 0};
    const struct {
        const char* attributes;
        int height;
    } cases[] = {
        {"pos='0,0' bgskin=track", 17},
        {"pos='0,0,50,30' bgskin=track", 17},
        {"pos='0,0,50,30' bgskin=missing", 30},
        // A track skin that measures no height makes the bar as flat, whatever its place says.
        {"pos='0,0,50,30' bgskin=flat", 0},
    };
    for (const auto& c : cases) {
        CZuWindow* bar = Bar(c.attributes, RECT{0, 0, 100, 100});
        EXPECT_EQ(c.height, bar->Rect().bottom - bar->Rect().top) << c.attributes;
    }
}

TEST_F(ZuProgressBar, MarqueeGrowsTo40PixelsTravelsAndStartsOver) {
    CZuProgress* bar = Bar("pos='0,0,100,10' progressbar=1", RECT{0, 0, 100, 10});
    Dib dib(100, 10);
    std::vector<RECT> steps;
    for (int i = 0; i < 30; ++i) {
        bar->PaintIntoRegion(dib.Dc(), nullptr);
        steps.push_back(bar->MarqueeRect());
    }
    EXPECT_EQ(12, steps[0].right);
    EXPECT_EQ(2, steps[0].left);
    EXPECT_EQ(40, steps[3].right - steps[3].left);
    EXPECT_EQ(40, steps[4].right - steps[4].left);
    EXPECT_EQ(12, steps[4].left);
    bool restarted = false;
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_LE(steps[i].right - steps[i].left, 40);
        if (steps[i].left < steps[i - 1].left) restarted = true;
    }
    EXPECT_TRUE(restarted);
}

}  // namespace

}  // namespace qortest
