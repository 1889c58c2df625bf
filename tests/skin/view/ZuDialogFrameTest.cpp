// The dialog frame: its size from the layout, the minimum and maximum sizes, the wheel, and the
// modal loop with its owner, its end and the program's quit request.
#include <gtest/gtest.h>

#include <process.h>

#include "tests/skin/view/ViewTestSupport.h"

namespace qortest {

namespace {

class ZuDialogFrame : public ::testing::Test {
protected:
    void SetUp() override { LoadTables(); }
};

TEST_F(ZuDialogFrame, UpdateLayoutGivesAFrameOfExactly490By325AllClientArea) {
    TestDialog dialog(1);
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    const RECT window = WindowRect(frame), client = ClientRect(frame);
    EXPECT_EQ(490, window.right - window.left);
    EXPECT_EQ(325, window.bottom - window.top);
    EXPECT_EQ(490, client.right);
    EXPECT_EQ(325, client.bottom);
    POINT origin = {0, 0};
    ::ClientToScreen(frame, &origin);
    EXPECT_EQ(window.left, origin.x);
    EXPECT_EQ(window.top, origin.y);
    const RECT view = WindowRect(dialog.View().Hwnd());
    EXPECT_TRUE(EqualRect(&window, &view));
    EXPECT_EQ(1000, ::GetDlgCtrlID(dialog.View().Hwnd()));
    EXPECT_EQ(0x52010000u,
              static_cast<DWORD>(::GetWindowLongW(dialog.View().Hwnd(), GWL_STYLE)) & 0x52010000u);
}

TEST_F(ZuDialogFrame, ResizingBelowTheMinimumKeepsTheMinimumClientSize) {
    TestDialog dialog(0);
    ASSERT_TRUE(dialog.View().LoadLayout(
        "<layer width=400 height=300 min_width=300 min_height=200 resize=1><body/></layer>"));
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    const struct {
        int cx, cy, clientW, clientH;
    } cases[] = {{250, 150, 300, 200}, {350, 150, 350, 200}, {250, 260, 300, 260}, {420, 310, 420, 310}};
    for (const auto& c : cases) {
        ::SetWindowPos(frame, nullptr, 0, 0, c.cx, c.cy, SWP_NOMOVE | SWP_NOZORDER);
        Pump(&dialog, 20);
        const RECT client = ClientRect(frame);
        EXPECT_EQ(c.clientW, client.right) << c.cx << "x" << c.cy;
        EXPECT_EQ(c.clientH, client.bottom) << c.cx << "x" << c.cy;
        EXPECT_EQ(c.clientW, ClientRect(dialog.View().Hwnd()).right) << "the view follows the client area";
    }
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

TEST_F(ZuDialogFrame, MaximizedResizableFrameCoversExactlyTheWorkArea) {
    TestDialog dialog(0);
    ASSERT_TRUE(dialog.View().LoadLayout("<layer width=400 height=300 resize=1><body/></layer>"));
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    ::SendMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Pump(&dialog, 50);
    EXPECT_TRUE(::IsZoomed(frame));
    const RECT work = WorkAreaOf(frame), window = WindowRect(frame);
    EXPECT_TRUE(EqualRect(&work, &window))
        << window.left << "," << window.top << " " << window.right << "," << window.bottom;
    const RECT view = ClientRect(dialog.View().Hwnd());
    EXPECT_EQ(work.right - work.left, view.right);
    EXPECT_EQ(work.bottom - work.top, view.bottom);
}

// The display here has no task bar; the limits for monitors with one, wherever it sits.
TEST(ZuFrameLimits, MaximizedResizableFrameLeavesTheTaskBarFree) {
    const struct {
        RECT monitor, work;
        POINT position;
    } cases[] = {
        {{0, 0, 1280, 1024}, {0, 0, 1280, 984}, {0, 0}},     // bottom
        {{0, 0, 1280, 1024}, {0, 40, 1280, 1024}, {0, 40}},  // top
        {{0, 0, 1280, 1024}, {60, 0, 1280, 1024}, {60, 0}},  // left
        {{-1024, 0, 0, 768}, {-1024, 0, 0, 728}, {0, 0}},    // second monitor left of the first
        {{1280, -200, 2560, 824}, {1330, -200, 2560, 824}, {50, 0}},
    };
    for (const auto& c : cases) {
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        mi.rcMonitor = c.monitor;
        mi.rcWork = c.work;
        MINMAXINFO info = {};
        info.ptMinTrackSize = {11, 12};
        ZuFrame::LimitMaximizedOn(mi, &info, true, 490, 325);
        EXPECT_EQ(c.work.right - c.work.left, info.ptMaxSize.x);
        EXPECT_EQ(c.work.bottom - c.work.top, info.ptMaxSize.y);
        EXPECT_EQ(info.ptMaxSize.x, info.ptMaxTrackSize.x);
        EXPECT_EQ(info.ptMaxSize.y, info.ptMaxTrackSize.y);
        EXPECT_EQ(c.position.x, info.ptMaxPosition.x);
        EXPECT_EQ(c.position.y, info.ptMaxPosition.y);
        EXPECT_EQ(11, info.ptMinTrackSize.x) << "the minimum comes from the client-area rule";

        ZuFrame::LimitMaximizedOn(mi, &info, false, 490, 325);
        EXPECT_EQ(490, info.ptMaxSize.x);
        EXPECT_EQ(325, info.ptMaxTrackSize.y);
        EXPECT_EQ(0, info.ptMaxPosition.x);
        EXPECT_EQ(0, info.ptMaxPosition.y);
    }
}

TEST_F(ZuDialogFrame, MaximizedFixedFrameDropsTheStyleAndIsCentredAtItsOwnSize) {
    TestDialog dialog(1);
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    ::SetWindowPos(frame, nullptr, 7, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    for (int way = 0; way < 2; ++way) {
        if (way == 0)
            ::ShowWindow(frame, SW_MAXIMIZE);
        else
            ::SendMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        Pump(&dialog, 50);
        EXPECT_FALSE(::GetWindowLongW(frame, GWL_STYLE) & WS_MAXIMIZE) << way;
        const RECT work = WorkAreaOf(frame), window = WindowRect(frame);
        EXPECT_EQ(490, window.right - window.left) << way;
        EXPECT_EQ(325, window.bottom - window.top) << way;
        EXPECT_EQ(work.left + (work.right - work.left - 490) / 2, window.left) << way;
        EXPECT_EQ(work.top + (work.bottom - work.top - 325) / 2, window.top) << way;
    }
}

TEST_F(ZuDialogFrame, WheelBecomesAPageScrollOfTheWindowUnderThePoint) {
    TestDialog dialog(1);
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    const POINT at = ToScreen(frame, 200, 150);  // over the view, which hands scrolling to the frame
    EXPECT_EQ(1, ::SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(at.x, at.y)));
    EXPECT_EQ(1, ::SendMessageW(frame, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x, at.y)));
    ASSERT_EQ(2u, dialog.vscrolls.size());
    EXPECT_EQ(SB_PAGEDOWN, LOWORD(dialog.vscrolls[0]));
    EXPECT_EQ(SB_PAGEUP, LOWORD(dialog.vscrolls[1]));
}

TEST_F(ZuDialogFrame, EndModalFromAHandlerEndsTheLoopWithItsCode) {
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    TestDialog dialog(1);
    bool ownerDisabledInside = false;
    dialog.onInit = [](TestDialog& d) { ::PostMessageW(d.Hwnd(), WM_APP, 0, 0); };
    dialog.onApp = [&](TestDialog& d) {
        ownerDisabledInside = !::IsWindowEnabled(owner);
        d.End(7);
    };
    EXPECT_EQ(7, dialog.RunModal(owner));
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(::IsWindowEnabled(owner));
    EXPECT_EQ(nullptr, dialog.Hwnd()) << "the frame is destroyed";
    ::DestroyWindow(owner);
}

// A handler that runs inside GetMessage (a message sent from another thread) ends the loop
// although nothing is posted afterwards.
TEST_F(ZuDialogFrame, EndModalWakesALoopWaitingForMessages) {
    TestDialog dialog(1);
    HWND frameSeen = nullptr;
    dialog.onInit = [&](TestDialog& d) { frameSeen = d.Hwnd(); };
    dialog.onApp = [](TestDialog& d) { d.End(5); };
    struct Sender {
        HWND* frame;
        static unsigned __stdcall Run(void* arg) {
            auto* self = static_cast<Sender*>(arg);
            for (int i = 0; i < 200 && !*self->frame; ++i) ::Sleep(10);
            ::Sleep(200);  // let the loop settle into waiting
            if (*self->frame) ::SendMessageW(*self->frame, WM_APP, 0, 0);
            return 0;
        }
    } sender{&frameSeen};
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Sender::Run, &sender, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    // A timer-free guard so a hang fails instead of stalling the run.
    const DWORD started = ::GetTickCount();
    EXPECT_EQ(5, dialog.RunModal());
    EXPECT_LT(::GetTickCount() - started, 5000u);
    ::WaitForSingleObject(thread, 5000);
    ::CloseHandle(thread);
}

TEST_F(ZuDialogFrame, QuitRequestEndsTheLoopAndStaysForTheOuterLoop) {
    TestDialog dialog(1);
    dialog.onInit = [](TestDialog& d) { ::PostMessageW(d.Hwnd(), WM_APP, 0, 0); };
    dialog.onApp = [](TestDialog&) { ::PostQuitMessage(3); };
    EXPECT_EQ(0, dialog.RunModal());
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

TEST_F(ZuDialogFrame, RunningAgainMakesNewWindowsOverTheLoadedLayout) {
    TestDialog dialog(1);
    int inits = 0;
    dialog.onInit = [&](TestDialog& d) {
        ++inits;
        ::PostMessageW(d.Hwnd(), WM_APP, 0, 0);
    };
    dialog.onApp = [&](TestDialog& d) {
        EXPECT_TRUE(d.View().IsWindow());
        EXPECT_NE(nullptr, d.View().BackBuffer());
        EXPECT_EQ(490, ClientRect(d.View().Hwnd()).right);
        d.End(inits);
    };
    EXPECT_EQ(1, dialog.RunModal());
    ASSERT_TRUE(dialog.View().SetTextOf(100, L"second run"));
    EXPECT_EQ(2, dialog.RunModal());
    EXPECT_EQ(L"second run", dialog.View().FindItem(100)->InnerText()) << "the layout stays loaded";
}

TEST_F(ZuDialogFrame, MissingLayoutFailsAndLeavesTheOwnerEnabled) {
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    for (int id : {0, 4711}) {
        TestDialog dialog(id);
        EXPECT_EQ(0, dialog.RunModal(owner)) << id;
        EXPECT_TRUE(::IsWindowEnabled(owner)) << id;
        EXPECT_EQ(nullptr, dialog.Hwnd()) << id;
    }
    ::DestroyWindow(owner);
}

TEST_F(ZuDialogFrame, DialogThatClosesItselfDuringSetUpReturnsAtOnce) {
    TestDialog dialog(1);
    dialog.onInit = [](TestDialog& d) { ::DestroyWindow(d.Hwnd()); };
    EXPECT_EQ(0, dialog.RunModal());
    EXPECT_EQ(nullptr, dialog.Hwnd());
}

}  // namespace

}  // namespace qortest
