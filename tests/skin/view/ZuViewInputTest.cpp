// The shown update dialog driven by real input: the mouse at real screen coordinates and real
// key strokes, through the frame's pre-translation as in the modal loop.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/view/ZuLinkOpener.h"
#include "tests/skin/view/ViewTestSupport.h"

namespace qortest {

namespace {

constexpr POINT kClose = {466, 10};  // the close image button, (450, 1)-(482, 19)
constexpr POINT kBody = {245, 150};  // the banner image in the body, no command id
constexpr POINT kTitle = {40, 15};   // inside the title text once it has one

std::vector<std::wstring> g_opened;
void RecordOpen(HWND, const std::wstring& target) { g_opened.push_back(target); }

class ZuViewInput : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTables();
        g_opened.clear();
        previousOpener_ = ZuLink::SetOpener(&RecordOpen);
    }
    void TearDown() override {
        ZuLink::SetOpener(previousOpener_);
        // Park the pointer away from every later dialog.
        MouseAtScreen(POINT{1, 1});
        Pump(nullptr, 50);
    }
    // Shows the dialog (the program's layout unless `xml` is given) with the mouse outside it.
    void Show(const char* xml = nullptr) {
        MouseAtScreen(POINT{1, 1});
        if (xml) {
            ASSERT_TRUE(dialog_.View().LoadLayout(xml));
        }
        ASSERT_NE(nullptr, dialog_.Show());
        view_ = dialog_.View().Hwnd();
        dialog_.Forget();
    }
    void Move(POINT at) {
        MouseMove(view_, at.x, at.y);
        Pump(&dialog_, 40);
    }
    void Down(POINT at) {
        MouseDown(view_, at.x, at.y);
        Pump(&dialog_, 40);
    }
    void Up(POINT at) {
        MouseUp(view_, at.x, at.y);
        Pump(&dialog_, 40);
    }
    void Click(POINT at) {
        Move(at);
        Down(at);
        Up(at);
    }
    const Notice* Last(UINT code) const {
        for (auto it = dialog_.notices.rbegin(); it != dialog_.notices.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }
    CZuWindow* Item(UINT id) { return dialog_.View().FindItem(id); }

    TestDialog dialog_{1};
    HWND view_ = nullptr;
    ZuLink::Opener previousOpener_ = nullptr;
};

TEST_F(ZuViewInput, PressingTheTitleTextMovesTheFrame) {
    Show();
    ASSERT_TRUE(dialog_.View().SetTextOf(100, L"会员特权"));
    ASSERT_TRUE(PtInRect(&Item(100)->Rect(), kTitle));
    const RECT before = WindowRect(dialog_.Hwnd());
    const POINT start = ToScreen(view_, kTitle.x, kTitle.y);
    MouseAtScreen(start);
    Pump(&dialog_, 40);
    MouseAtScreen(start, MOUSEEVENTF_LEFTDOWN);
    MouseAtScreen(POINT{start.x + 20, start.y + 10});
    MouseAtScreen(POINT{start.x + 40, start.y + 30});
    MouseAtScreen(POINT{start.x + 40, start.y + 30}, MOUSEEVENTF_LEFTUP);
    Pump(&dialog_, 300);
    const RECT after = WindowRect(dialog_.Hwnd());
    EXPECT_EQ(before.left + 40, after.left);
    EXPECT_EQ(before.top + 30, after.top);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(0, dialog_.Count(ZN_ITEM_PRESS)) << "a drag is no press of an item";
    EXPECT_EQ(0, dialog_.Count(ZN_CLICK));
}

TEST_F(ZuViewInput, CloseButtonPressThenReleaseOverItClicks) {
    Show();
    Move(kClose);
    Down(kClose);
    EXPECT_TRUE(Item(60000)->HasState(ZU_STATE_PUSHED));
    EXPECT_EQ(view_, ::GetCapture());
    Up(kClose);
    EXPECT_FALSE(Item(60000)->HasState(ZU_STATE_PUSHED));
    EXPECT_EQ(nullptr, ::GetCapture());

    std::vector<UINT> pressAndClick;
    for (const Notice& n : dialog_.notices)
        if (n.code == ZN_ITEM_PRESS || n.code == ZN_CLICK) pressAndClick.push_back(n.code);
    EXPECT_EQ((std::vector<UINT>{ZN_ITEM_PRESS, ZN_CLICK}), pressAndClick);
    const Notice* click = Last(ZN_CLICK);
    ASSERT_NE(nullptr, click);
    EXPECT_EQ(60000u, click->item);
    EXPECT_EQ("imgbtn", click->itemClass);
    EXPECT_EQ(view_, click->from);
    EXPECT_EQ(1000u, click->idFrom);
    EXPECT_EQ(60000u, Last(ZN_ITEM_PRESS)->item);
}

TEST_F(ZuViewInput, ReleaseAwayFromThePressedButtonGivesNoClick) {
    Show();
    Move(kClose);
    Down(kClose);
    Move(kBody);
    Up(kBody);
    EXPECT_EQ(1, dialog_.Count(ZN_ITEM_PRESS, 60000));
    EXPECT_EQ(0, dialog_.Count(ZN_CLICK));
    EXPECT_FALSE(Item(60000)->HasState(ZU_STATE_PUSHED));
    EXPECT_EQ(0u, dialog_.View().PushHandle());
    // The button works again afterwards (a second press this soon would be a double click).
    Pump(&dialog_, static_cast<int>(::GetDoubleClickTime()) + 50);
    Click(kClose);
    EXPECT_EQ(1, dialog_.Count(ZN_CLICK, 60000));
}

TEST_F(ZuViewInput, TextWithLinkOpensItAndTextsWithoutIdStaySilent) {
    Show(
        "<layer width=300 height=120><body>"
        "<text id=9 pos=10,10 href=\"http://127.0.0.1:9/learn\">learn more</text>"
        "<text id=10 pos=10,40>plain with id</text>"
        "<text pos=10,70>plain without id</text>"
        "</body></layer>");
    const struct {
        POINT at;
        std::vector<std::wstring> opened;
        int clicks;
        const char* what;
    } cases[] = {
        {{20, 15}, {L"http://127.0.0.1:9/learn"}, 0, "link: opened, no click"},
        {{20, 45}, {}, 1, "id without link: one click"},
        {{20, 75}, {}, 0, "no id, no link: nothing"},
    };
    for (const auto& c : cases) {
        g_opened.clear();
        dialog_.Forget();
        Click(c.at);
        EXPECT_EQ(c.opened, g_opened) << c.what;
        EXPECT_EQ(c.clicks, dialog_.Count(ZN_CLICK)) << c.what;
        EXPECT_EQ(1, dialog_.Count(ZN_ITEM_PRESS)) << c.what;
        if (c.clicks) {
            EXPECT_EQ("text", Last(ZN_CLICK)->itemClass);
        }
    }
}

TEST_F(ZuViewInput, HoverOnEveryMoveLeaveOnceWhenAnotherWindowIsEntered) {
    Show();
    for (POINT p : {POINT{455, 5}, POINT{460, 8}, POINT{470, 12}}) Move(p);
    EXPECT_EQ(3, dialog_.Count(ZN_ITEM_HOVER, 60000));
    EXPECT_EQ(0, dialog_.Count(ZN_ITEM_LEAVE));
    EXPECT_TRUE(Item(60000)->HasState(ZU_STATE_HOVER));

    Move(kBody);
    Move(POINT{kBody.x + 5, kBody.y});
    EXPECT_EQ(1, dialog_.Count(ZN_ITEM_LEAVE, 60000));
    EXPECT_EQ(1, dialog_.Count(ZN_ITEM_LEAVE));
    EXPECT_FALSE(Item(60000)->HasState(ZU_STATE_HOVER));
    EXPECT_EQ(Item(106)->Handle(), dialog_.View().HoverHandle());

    // Leaving the view altogether clears the hover and reports the window that was left.
    MouseAtScreen(POINT{1, 1});
    Pump(&dialog_, 800);
    EXPECT_EQ(0u, dialog_.View().HoverHandle());
    EXPECT_FALSE(Item(106)->HasState(ZU_STATE_HOVER));
    ASSERT_NE(nullptr, Last(ZN_ITEM_LEAVE));
    EXPECT_EQ(106u, Last(ZN_ITEM_LEAVE)->item);
}

std::wstring TipText(HWND tooltip, HWND frame, HWND view) {
    wchar_t text[128] = L"";
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = frame;
    tool.uId = reinterpret_cast<UINT_PTR>(view);
    tool.lpszText = text;
    ::SendMessageW(tooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return text;
}

TEST_F(ZuViewInput, TooltipAndCursorFollowTheHoveredWindow) {
    Show(
        "<layer width=300 height=120><body>"
        "<text id=9 pos=10,10 tip=\"下载进度\" class=bluelink>with tip</text>"
        "<text id=10 pos=10,60>no tip</text>"
        "</body></layer>");
    HWND tooltip = dialog_.View().TooltipWindow();
    ASSERT_NE(nullptr, tooltip);
    HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND), arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    const struct {
        POINT at;
        const wchar_t* tip;
        HCURSOR cursor;
    } cases[] = {{{20, 15}, L"下载进度", hand}, {{20, 65}, L"", arrow}, {{22, 16}, L"下载进度", hand}};
    for (const auto& c : cases) {
        // The system asks for the cursor before it reports the move, so the cursor of a newly
        // entered window shows from the next move on.
        Move(c.at);
        Move(POINT{c.at.x + 1, c.at.y});
        EXPECT_EQ(std::wstring(c.tip), TipText(tooltip, dialog_.Hwnd(), view_)) << c.at.y;
        EXPECT_EQ(c.cursor, ::GetCursor()) << c.at.y;
    }
}

TEST_F(ZuViewInput, EscAndEnterClickItemsTwoAndOneButNotWithCtrl) {
    Show();
    ASSERT_EQ(dialog_.Hwnd(), ::GetForegroundWindow());
    const struct {
        std::vector<std::pair<WORD, bool>> keys;
        std::vector<uint32_t> clicked;
        const char* what;
    } cases[] = {
        {{{VK_ESCAPE, true}, {VK_ESCAPE, false}}, {2}, "Esc"},
        {{{VK_RETURN, true}, {VK_RETURN, false}}, {1}, "Enter"},
        {{{VK_CONTROL, true}, {VK_ESCAPE, true}, {VK_ESCAPE, false}, {VK_CONTROL, false}}, {}, "Ctrl+Esc"},
        {{{VK_CONTROL, true}, {VK_RETURN, true}, {VK_RETURN, false}, {VK_CONTROL, false}}, {}, "Ctrl+Enter"},
    };
    for (const auto& c : cases) {
        dialog_.Forget();
        for (const auto& k : c.keys) Keys({k});
        Pump(&dialog_, 100);
        std::vector<uint32_t> clicked;
        for (const Notice& n : dialog_.notices)
            if (n.code == ZN_CLICK) {
                clicked.push_back(n.item);
                EXPECT_EQ("", n.itemClass) << c.what;
                EXPECT_EQ(dialog_.Hwnd(), n.from) << c.what;
                EXPECT_EQ(1000u, n.idFrom) << c.what;
            }
        EXPECT_EQ(c.clicked, clicked) << c.what;
    }
}

TEST_F(ZuViewInput, CloseCommandIsTheSameAsEsc) {
    Show();
    ::PostMessageW(dialog_.Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump(&dialog_, 60);
    ASSERT_EQ(1, dialog_.Count(ZN_CLICK));
    EXPECT_EQ(2u, dialog_.notices.back().item);
    EXPECT_EQ("", dialog_.notices.back().itemClass);
    EXPECT_TRUE(::IsWindow(dialog_.Hwnd())) << "closing is the dialog's decision";
}

TEST_F(ZuViewInput, DoubleClickOnTheHeaderMaximizesAndRestoresOnlyAResizableLayout) {
    const char* layouts[] = {
        "<layer width=300 height=200 resize=1><header height=30><icon id=5 pos=6,8 src=1/>"
        "</header><body/></layer>",
        "<layer width=300 height=200><header height=30><icon id=5 pos=6,8 src=1/></header>"
        "<body/></layer>"};
    for (const char* xml : layouts) {
        TestDialog dialog(0);
        ASSERT_TRUE(dialog.View().LoadLayout(xml));
        ASSERT_NE(nullptr, dialog.Show());
        const bool resizable = dialog.View().IsResizable();
        HWND view = dialog.View().Hwnd();
        ::SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 12));
        Pump(&dialog, 60);
        EXPECT_EQ(resizable, ::IsZoomed(dialog.Hwnd()) != FALSE) << xml;
        ::SendMessageW(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 12));
        Pump(&dialog, 60);
        EXPECT_FALSE(::IsZoomed(dialog.Hwnd())) << xml;
        EXPECT_EQ(300, ClientRect(dialog.Hwnd()).right) << xml;
    }
}

}  // namespace

}  // namespace qortest
