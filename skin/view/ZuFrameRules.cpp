/*
 * Carries out the dialog frame's window behaviour as free functions that keep no dialog state, so
 * the caller passes in the handles, sizes and message structures. The sizing functions rewrite the
 * structures Windows supplied with the message, while others act on the window directly or send it
 * messages. Input takes a separate path: PreTranslate sees a queued message before dispatch and
 * offers it to the focused control, then to the dialog manager.
 */
#include "skin/view/ZuFrameRules.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "platform/WindowImpl.h"
#include "skin/ZuTheme.h"
#include "skin/window/ZuNotify.h"

namespace ZuFrame {
namespace {

// Version 5.1 passes and 5.0 does not; a failed query counts as no shadow support.
bool SystemHasDropShadow() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
    return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 0);
}

// Non-client mouse messages have numbers below WM_KEYFIRST, so they fall outside both ranges.
bool IsKeyboardOrMouse(UINT message) {
    return (message >= WM_KEYFIRST && message <= kKeyLast) ||
           (message >= WM_MOUSEFIRST && message <= kMouseLast);
}

}  // namespace

const wchar_t* RegisterFrameClass() {
    static const wchar_t kName[] = L"ZuDialogFrame";
    UINT style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    if (SystemHasDropShadow()) style |= CS_DROPSHADOW;
    if (!qor::WindowImpl::RegisterWindowClass(
            kName, style, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))))
        return nullptr;
    return kName;
}

// On return rgrc[0] is the client rectangle; making it the full window rectangle leaves no room
// for a caption or border. A move without a size change keeps the rectangle Windows proposed.
void CalcClientArea(HWND frame, NCCALCSIZE_PARAMS* params, int minWidth, int minHeight) {
    const WINDOWPOS* pos = params->lppos;
    if (!pos || (pos->flags & SWP_NOSIZE)) return;
    POINT origin = {pos->x, pos->y};
    if (pos->flags & SWP_NOMOVE) {
        // With SWP_NOMOVE the position in WINDOWPOS does not apply. A child's rectangle is in
        // parent coordinates, which GetWindowRect would not give, so it comes from rgrc[0].
        if (::GetWindowLongW(frame, GWL_STYLE) & WS_CHILD) {
            origin = {params->rgrc[0].left, params->rgrc[0].top};
        } else {
            RECT now;
            ::GetWindowRect(frame, &now);
            origin = {now.left, now.top};
        }
    }
    // A requested width of 200 with a minimum of 300 gives 300.
    const int width = std::max(pos->cx, minWidth);
    const int height = std::max(pos->cy, minHeight);
    params->rgrc[0] = RECT{origin.x, origin.y, origin.x + width, origin.y + height};
}

void LimitMaximized(HWND frame, MINMAXINFO* info, bool resizable, int width, int height) {
    HMONITOR monitor = ::MonitorFromWindow(frame, MONITOR_DEFAULTTONULL);
    if (!monitor) return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (!::GetMonitorInfoW(monitor, &mi)) return;
    LimitMaximizedOn(mi, info, resizable, width, height);
}

void LimitMaximizedOn(const MONITORINFO& mi, MINMAXINFO* info, bool resizable, int width, int height) {
    if (resizable) {
        const RECT& work = mi.rcWork;
        info->ptMaxSize = {work.right - work.left, work.bottom - work.top};
        info->ptMaxTrackSize = info->ptMaxSize;
        // The maximized position is relative to the monitor, not the virtual screen: a monitor
        // starting at 1920 with a work area starting at 1980 gives 60.
        info->ptMaxPosition = {std::abs(work.left - mi.rcMonitor.left),
                               std::abs(work.top - mi.rcMonitor.top)};
    } else {
        info->ptMaxSize = {width, height};
        info->ptMaxTrackSize = info->ptMaxSize;
        info->ptMaxPosition = {0, 0};
    }
}

void Centre(HWND frame, HWND owner) {
    RECT window;
    ::GetWindowRect(frame, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    if (::GetWindowLongW(frame, GWL_STYLE) & WS_CHILD) {
        HWND parent = ::GetParent(frame);
        RECT area = {0, 0, 0, 0};
        if (parent) ::GetClientRect(parent, &area);
        ::SetWindowPos(frame, nullptr, area.left + (area.right - area.left - w) / 2,
                       area.top + (area.bottom - area.top - h) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // The full primary screen stands in if the work area query fails.
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT around = work;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
    int x = around.left + (around.right - around.left - w) / 2;
    int y = around.top + (around.bottom - around.top - h) / 2;
    // Inside the work area; the top-left corner wins when the frame is larger than the area.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    // With a work area from 0 to 1040, a frame 300 high at y 900 moves up to 740. One 1200 high
    // would get -160, which the outer max turns into 0.
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    ::SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BringToForeground(HWND frame) {
    // Current session only: the setting is not written to the user's profile.
    ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    ::SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    const DWORD self = ::GetCurrentThreadId();
    HWND foreground = ::GetForegroundWindow();
    const DWORD other = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
    // Sharing input state with the foreground thread lets SetForegroundWindow succeed where
    // Windows might refuse it. Only a successful attachment to another thread is undone
    // afterwards, so the two queues do not stay joined.
    const bool attach = other && other != self && ::AttachThreadInput(self, other, TRUE);
    ::SetForegroundWindow(frame);
    if (attach) ::AttachThreadInput(self, other, FALSE);
}

void DisableTheme(HWND frame) {
    const ZuTheme::Api api = ZuTheme::Loaded();
    if (api.setWindowTheme) api.setWindowTheme(frame, L"", L"");
}

void ForwardWheel(WPARAM wParam, LPARAM lParam) {
    // The signed macros matter: monitors left of or above the primary one have negative screen
    // coordinates.
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND target = ::WindowFromPoint(at);
    if (!target) return;
    // Only the sign of the delta counts, so -120 and -240 each scroll one page down.
    const WORD code = GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? SB_PAGEDOWN : SB_PAGEUP;
    const WORD position = static_cast<WORD>(::GetScrollPos(target, SB_VERT));
    ::SendMessageW(target, WM_VSCROLL, MAKEWPARAM(code, position), 0);
}

// The record lives on the stack, so the handler may use it only until SendMessageW returns.
void NotifyDefaultClick(HWND frame, UINT itemId) {
    ZuNmClick record = {};
    record.hdr.hwndFrom = frame;
    record.hdr.idFrom = kZuViewControlId;
    record.hdr.code = ZN_CLICK;
    record.itemId = itemId;
    record.itemClass = "";
    ::SendMessageW(frame, WM_NOTIFY, kZuViewControlId, reinterpret_cast<LPARAM>(&record));
}

// False leaves the message to the caller's normal dispatch. Only an answer of exactly 1 from the
// focused window stops it before the dialog manager.
bool PreTranslate(HWND frame, HWND view, MSG* msg) {
    if (!IsKeyboardOrMouse(msg->message)) return false;
    HWND focus = ::GetFocus();
    if (focus && focus != view && focus != frame && ::IsChild(frame, focus)) {
        HWND below = focus;
        while (below && ::GetParent(below) != view) below = ::GetParent(below);
        // Climbing stops at the view's direct child: for an edit inside a combo box, the combo box
        // is asked. A focused window outside the view runs out of parents and goes straight to the
        // dialog manager.
        if (!below) return view && ::IsDialogMessageW(view, msg);
        focus = below;
    }
    if (focus && ::IsWindow(focus) &&
        ::SendMessageW(focus, kForwardMessage, 0, reinterpret_cast<LPARAM>(msg)) == 1)
        return true;
    return view && ::IsDialogMessageW(view, msg);
}

}  // namespace ZuFrame
