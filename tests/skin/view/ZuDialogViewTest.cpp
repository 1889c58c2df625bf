// The dialog view without input: layout loading, root placement, item operations, the dirty
// region, and rendering the update dialog's layout (saved as PNG in the build folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "skin/view/CZuDialogView.h"
#include "skin/window/CZuProgress.h"
#include "tests/skin/view/ViewTestSupport.h"

namespace qortest {

namespace {

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

std::string Hex(COLORREF c) {
    char text[16];
    snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

TEST(ZuDialogViewLayout, LayerAttributesSetTheFrameStyles) {
    const struct {
        const char* xml;
        DWORD style, exStyle;
        bool resizable, movable;
    } cases[] = {
        {"<layer/>", 0x800B0000, 0x00010300, false, true},
        {"<layer resize=1/>", 0x800F0000, 0x00010300, true, true},
        {"<layer resize=0 noborder=0/>", 0x800B0000, 0x00010300, false, true},
        {"<layer appwin=1 noborder=1 nomove=1/>", 0x800B0000, 0x00050088, false, false},
        // A child frame reads neither "resize" nor "noborder" nor "nomove".
        {"<layer child=1 resize=1 noborder=1 nomove=1/>", 0x46010000, 0x00010000, false, true},
    };
    for (const auto& c : cases) {
        CZuDialogView view;
        ASSERT_TRUE(view.LoadLayout(c.xml)) << c.xml;
        EXPECT_EQ(c.style, view.FrameStyle()) << c.xml;
        EXPECT_EQ(c.exStyle, view.FrameExStyle()) << c.xml;
        EXPECT_EQ(c.resizable, view.IsResizable()) << c.xml;
        EXPECT_EQ(c.movable, view.IsMovable()) << c.xml;
    }
}

TEST(ZuDialogViewLayout, SizesTitleAndFrameSkinComeFromTheLayer) {
    CZuDialogView view;
    ASSERT_TRUE(view.LoadLayout(
        "<layer width=300 height=200 min_width=120 min_height=-5 title=\"升级 1\" frame=f1/>"));
    EXPECT_EQ(300, view.Width());
    EXPECT_EQ(200, view.Height());
    EXPECT_EQ(120, view.MinWidth());
    EXPECT_EQ(-5, view.MinHeight());
    EXPECT_EQ(L"升级 1", view.Title());
    EXPECT_EQ("f1", view.FrameSkin());
    // Reloading without them clears them again.
    ASSERT_TRUE(view.LoadLayout("<layer/>"));
    EXPECT_EQ(0, view.Width());
    EXPECT_EQ(L"", view.Title());
    EXPECT_EQ("", view.FrameSkin());
}

TEST(ZuDialogViewLayout, UnreadableLayoutLeavesEmptyRoots) {
    const char* bad[] = {"<layer><header height=30><text id=5/></header>",
                         "<dialog><body><text id=5/></body></dialog>", "", "plain text"};
    for (const char* xml : bad) {
        CZuDialogView view;
        ASSERT_TRUE(view.LoadLayout("<layer><body><text id=5>x</text></body></layer>"));
        ASSERT_NE(nullptr, view.FindItem(5));
        EXPECT_FALSE(view.LoadLayout(xml)) << xml;
        EXPECT_FALSE(view.IsLoaded()) << xml;
        EXPECT_EQ(nullptr, view.FindItem(5)) << xml;
        EXPECT_FALSE(view.HasBody()) << xml;
    }
}

class ZuDialogViewWindow : public ::testing::Test {
protected:
    void SetUp() override { qortest::LoadTables(); }
    CZuDialogView& View() { return dialog_.View(); }
    HWND Create(const char* xml = nullptr) {
        if (xml) {
            EXPECT_TRUE(View().LoadLayout(xml));
        }
        return dialog_.CreateFrame(nullptr);
    }
    TestDialog dialog_{1};
};

TEST_F(ZuDialogViewWindow, RootsSplitTheClientAreaIntoHeaderBodyAndFooter) {
    ASSERT_NE(nullptr, Create());
    const struct {
        CZuDialog* root;
        RECT expected;
    } cases[] = {{&View().Header(), {0, 0, 490, 30}},
                 {&View().Footer(), {0, 278, 490, 325}},
                 {&View().Body(), {0, 30, 490, 278}}};
    for (const auto& c : cases)
        EXPECT_TRUE(EqualRect(&c.expected, &c.root->Rect()))
            << c.root->ClassName() << Describe(c.root->Rect());
}

TEST_F(ZuDialogViewWindow, BodyTakesTheRoomOfMissingHeaderAndFooter) {
    const struct {
        const char* xml;
        RECT body;
    } cases[] = {
        {"<layer width=200 height=100><body/></layer>", {0, 0, 200, 100}},
        {"<layer width=200 height=100><header height=20/><body/></layer>", {0, 20, 200, 100}},
        {"<layer width=200 height=100><footer height=30/><body/></layer>", {0, 0, 200, 70}},
    };
    for (const auto& c : cases) {
        TestDialog dialog(0);
        ASSERT_TRUE(dialog.View().LoadLayout(c.xml));
        ASSERT_NE(nullptr, dialog.CreateFrame(nullptr)) << c.xml;
        EXPECT_TRUE(EqualRect(&c.body, &dialog.View().Body().Rect()))
            << c.xml << Describe(dialog.View().Body().Rect());
    }
}

TEST_F(ZuDialogViewWindow, ItemOperationsReachItemsByCommandId) {
    ASSERT_NE(nullptr, Create());
    CZuDialogView& view = View();

    EXPECT_FALSE(view.IsItemShown(50000));
    EXPECT_TRUE(view.ShowItem(50000, true));
    EXPECT_TRUE(view.IsItemShown(50000));
    EXPECT_TRUE(view.ShowItem(50000, false));
    EXPECT_FALSE(view.IsItemShown(50000));

    EXPECT_FALSE(view.IsItemChecked(50000));
    EXPECT_TRUE(view.CheckItem(50000));
    EXPECT_TRUE(view.IsItemChecked(50000));

    ASSERT_TRUE(view.SetIntAttributeOf(102, "value", 40));
    auto* progress = dynamic_cast<CZuProgress*>(view.FindItem(102));
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(40, progress->Value());

    // A new "pos" at run time places the item at once.
    ASSERT_TRUE(view.SetAttributeOf(100, "pos", "6,9"));
    EXPECT_EQ(6, view.FindItem(100)->Rect().left);
    EXPECT_EQ(9, view.FindItem(100)->Rect().top);

    ASSERT_TRUE(view.SetTextOf(100, L"专家加速"));
    EXPECT_EQ(L"专家加速", view.FindItem(100)->InnerText());
    EXPECT_GT(view.FindItem(100)->Rect().right, 6 + 20) << "auto width follows the new text";
}

TEST_F(ZuDialogViewWindow, ItemOperationsOnAnUnknownIdAnswerFalse) {
    ASSERT_NE(nullptr, Create());
    CZuDialogView& view = View();
    EXPECT_EQ(nullptr, view.FindItem(4242));
    EXPECT_FALSE(view.SetTextOf(4242, L"x"));
    EXPECT_FALSE(view.SetAttributeOf(4242, "pos", "1,1"));
    EXPECT_FALSE(view.SetIntAttributeOf(4242, "value", 1));
    EXPECT_FALSE(view.ShowItem(4242, true));
    EXPECT_FALSE(view.IsItemShown(4242));
    EXPECT_FALSE(view.CheckItem(4242));
    EXPECT_FALSE(view.IsItemChecked(4242));
}

TEST_F(ZuDialogViewWindow, FindItemLooksInHeaderThenBodyThenFooter) {
    ASSERT_NE(
        nullptr,
        Create("<layer width=100 height=90><footer height=30><text id=7>f</text></footer>"
               "<body><text id=7>b</text></body><header height=30><text id=7>h</text></header></layer>"));
    ASSERT_NE(nullptr, View().FindItem(7));
    EXPECT_EQ(L"h", View().FindItem(7)->InnerText());
}

TEST_F(ZuDialogViewWindow, PassesControlMessagesOnToTheFrame) {
    ASSERT_NE(nullptr, Create());
    HWND view = View().Hwnd();
    ZuNmItem moved = {};
    moved.hdr = {view, 1000, ZN_REALWND_MOVED};
    moved.itemId = 103;
    ::SendMessageW(view, WM_NOTIFY, 1000, reinterpret_cast<LPARAM>(&moved));
    ASSERT_EQ(1u, dialog_.notices.size());
    EXPECT_EQ(static_cast<UINT>(ZN_REALWND_MOVED), dialog_.notices[0].code);
    EXPECT_EQ(103u, dialog_.notices[0].item);

    // A repaint request stays with the view.
    ZuNmInvalidateRect repaint = {};
    repaint.hdr = {nullptr, 0, ZN_INVALIDATE_RECT};
    repaint.rect = {10, 10, 20, 20};
    Bitmap flush(490, 325);
    ::SendMessageW(view, WM_PRINT, reinterpret_cast<WPARAM>(flush.Dc()), PRF_CLIENT);
    ::SendMessageW(view, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&repaint));
    EXPECT_EQ(1u, dialog_.notices.size());
    EXPECT_TRUE(View().NeedsRender());

    ::SendMessageW(view, WM_COMMAND, MAKEWPARAM(103, 0), 0);
    ::SendMessageW(view, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(103, 0)}, dialog_.commands);
    EXPECT_EQ(std::vector<WPARAM>{SB_LINEDOWN}, dialog_.vscrolls);
}

// A child frame has no frame to drag, and "nomove" keeps a top-level frame where it is: a press on
// the header's text is then a press of that text, or nothing.
TEST_F(ZuDialogViewWindow, HeaderPressWithoutMovingTheFrame) {
    const struct {
        const char* xml;
        int presses;
    } cases[] = {
        {"<layer width=200 height=100 child=1><header height=30><text id=8 "
         "pos=5,5>title</text></header><body/></layer>",
         1},
        {"<layer width=200 height=100 nomove=1><header height=30><text id=8 "
         "pos=5,5>title</text></header><body/></layer>",
         0},
    };
    HWND parent =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        TestDialog dialog(0);
        ASSERT_TRUE(dialog.View().LoadLayout(c.xml));
        HWND frame = dialog.CreateFrame(parent);
        ASSERT_NE(nullptr, frame);
        const RECT before = qortest::WindowRect(frame);
        ::SendMessageW(dialog.View().Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
        ::SendMessageW(dialog.View().Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
        EXPECT_EQ(c.presses, dialog.Count(ZN_ITEM_PRESS, 8)) << c.xml;
        EXPECT_EQ(c.presses, dialog.Count(ZN_CLICK, 8)) << c.xml;
        const RECT after = qortest::WindowRect(frame);
        EXPECT_TRUE(EqualRect(&before, &after)) << c.xml;
    }
    ::DestroyWindow(parent);
}

// The capture taken away while the close button is held, and the button released where the view
// hears nothing of it: the next press and release still click.
TEST_F(ZuDialogViewWindow, PressWhoseCaptureIsTakenAwayDoesNotBlockTheNextOne) {
    ASSERT_NE(nullptr, Create());
    HWND view = View().Hwnd();
    const LPARAM close = MAKELPARAM(466, 10);
    ::SendMessageW(view, WM_MOUSEMOVE, 0, close);
    ::SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, close);
    ASSERT_EQ(view, ::GetCapture());
    ::ReleaseCapture();
    ::SendMessageW(view, WM_MOUSELEAVE, 0, 0);
    dialog_.Forget();

    ::SendMessageW(view, WM_MOUSEMOVE, 0, close);
    ::SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, close);
    ::SendMessageW(view, WM_LBUTTONUP, 0, close);
    EXPECT_EQ(1, dialog_.Count(ZN_ITEM_PRESS, 60000));
    EXPECT_EQ(1, dialog_.Count(ZN_CLICK, 60000));
    EXPECT_EQ(nullptr, ::GetCapture());
}

// Prints the view into a fresh bitmap.
void Print(HWND view, Bitmap& bitmap) {
    ::SendMessageW(view, WM_PRINT, reinterpret_cast<WPARAM>(bitmap.Dc()), PRF_CLIENT);
}

TEST_F(ZuDialogViewWindow, RepaintOfOneItemRedrawsOnlyItsRectangle) {
    ASSERT_NE(nullptr, Create());
    Bitmap first(490, 325);
    Print(View().Hwnd(), first);
    ASSERT_FALSE(View().NeedsRender());

    // Marks in the back buffer: one inside the progress bar, one far away from it.
    {
        qor::MemoryDc dc;
        qor::SelectGuard selected(dc.Get(), View().BackBuffer());
        ::SetPixel(dc.Get(), 200, 75, RGB(1, 2, 3));
        ::SetPixel(dc.Get(), 200, 200, RGB(1, 2, 3));
    }
    ASSERT_TRUE(View().SetIntAttributeOf(102, "value", 50));
    EXPECT_TRUE(View().NeedsRender());
    Bitmap second(490, 325);
    Print(View().Hwnd(), second);
    EXPECT_NE(RGB(1, 2, 3), second.At(200, 75)) << "inside the item: redrawn";
    EXPECT_EQ(RGB(1, 2, 3), second.At(200, 200)) << "outside: left as it was";

    // A full repaint draws everything again.
    View().InvalidateAll();
    Bitmap third(490, 325);
    Print(View().Hwnd(), third);
    EXPECT_EQ(first.At(200, 200), third.At(200, 200));
}

TEST_F(ZuDialogViewWindow, UpdateDialogRendersItsSkinTextsAndBorder) {
    ASSERT_NE(nullptr, Create());
    CZuDialogView& view = View();
    view.SetTextOf(100, L"会员特权 - 功能启用");
    view.SetIntAttributeOf(102, "value", 60);
    Bitmap shot(490, 325);
    Print(view.Hwnd(), shot);
    const std::string saved = SaveShot(shot, "skinview_update_dialog.png");
    EXPECT_FALSE(saved.empty());

    // Places of the layout, checked by what must be drawn there.
    auto count = [&](RECT area, bool (*match)(COLORREF)) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += match(shot.At(x, y)) ? 1 : 0;
        return n;
    };
    const struct {
        const char* what;
        RECT area;
        bool (*match)(COLORREF);
        int atLeast;
    } places[] = {
        {"title text in its colour",
         {27, 5, 200, 26},
         [](COLORREF c) { return c == RGB(0xD2, 0x16, 0x15); },
         80},
        {"close button's red glyph",
         {450, 1, 482, 19},
         [](COLORREF c) { return GetRValue(c) > GetGValue(c) + 60; },
         10},
        {"learn-more link in blue",
         {320, 288, 380, 312},
         [](COLORREF c) { return c == RGB(0, 0, 0xFF); },
         20},
        {"cancel link in blue", {400, 288, 460, 312}, [](COLORREF c) { return c == RGB(0, 0, 0xFF); }, 20},
        {"filled part of the bar",
         {25, 72, 150, 82},
         [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 80; },
         1000},
        {"banner", {25, 105, 465, 255}, [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 80; }, 40000},
        {"title band of the frame skin",
         {200, 10, 440, 28},
         [](COLORREF c) { return c != RGB(255, 255, 255) && GetRValue(c) > 0xE0; },
         3000},
        {"white body below the band",
         {200, 32, 440, 66},
         [](COLORREF c) { return c == RGB(255, 255, 255); },
         7000},
    };
    for (const auto& p : places) EXPECT_GE(count(p.area, p.match), p.atLeast) << p.what;
    // The empty part of the bar shows no fill colour.
    EXPECT_EQ(0, count(RECT{330, 72, 460, 82}, [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 80; }));
}

// A plain grey client shows the border lines exactly: black at 0x66 outside, white at 0x3F inside.
TEST_F(ZuDialogViewWindow, TopLevelFrameGetsABlendedBorderAndAChildFrameNone) {
    const char* layout = "<layer width=100 height=60 %s><body crbg=808080/></layer>";
    char topLevel[128], child[128];
    snprintf(topLevel, sizeof(topLevel), layout, "");
    snprintf(child, sizeof(child), layout, "child=1");

    ASSERT_NE(nullptr, Create(topLevel));
    Bitmap shot(100, 60);
    Print(View().Hwnd(), shot);
    const COLORREF outer = RGB(0x4D, 0x4D, 0x4D), inner = RGB(0x9F, 0x9F, 0x9F), grey = RGB(0x80, 0x80, 0x80);
    const struct {
        int x, y;
        COLORREF colour;
    } probes[] = {{50, 0, outer},  {50, 59, outer}, {0, 30, outer},  {99, 30, outer}, {50, 1, inner},
                  {50, 58, inner}, {1, 30, inner},  {98, 30, inner}, {50, 30, grey},  {2, 2, grey}};
    for (const auto& p : probes)
        EXPECT_TRUE(Near(p.colour, shot.At(p.x, p.y), 3))
            << p.x << "," << p.y << " " << Hex(shot.At(p.x, p.y));

    HWND parent =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    TestDialog dialog(0);
    ASSERT_TRUE(dialog.View().LoadLayout(child));
    ASSERT_NE(nullptr, dialog.CreateFrame(parent));
    Bitmap plain(100, 60);
    Print(dialog.View().Hwnd(), plain);
    for (const auto& p : probes) EXPECT_EQ(grey, plain.At(p.x, p.y)) << p.x << "," << p.y;
    ::DestroyWindow(parent);
}

}  // namespace

}  // namespace qortest
