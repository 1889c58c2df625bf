/*
 * Passes the placing and showing of a layout item on to a real window, which is looked up by id in
 * the host on each use, so no handle can go stale here. Moves are also reported to the host.
 */
#include "skin/window/CZuRealWnd.h"

#include "skin/window/ZuNotify.h"

HWND CZuRealWnd::RealWindow() const {
    if (!host_ || !::IsWindow(host_) || commandId_ == 0) return nullptr;
    return ::GetDlgItem(host_, static_cast<int>(commandId_));
}

bool CZuRealWnd::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_WINDOWPOSCHANGED: {
            // Kept from before the base handles the message, so that a placement that changes
            // nothing neither moves the real window nor notifies the host.
            const RECT old = rect_;
            CZuWindow::HandleMessage(hwnd, message, wParam, lParam, result);
            HWND real = RealWindow();
            if (real && !::EqualRect(&old, &rect_)) {
                ::SetWindowPos(real, nullptr, rect_.left, rect_.top, rect_.right - rect_.left,
                               rect_.bottom - rect_.top, SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
                ZuNmRealWndMoved record = {};
                record.itemId = commandId_;
                record.rect = rect_;
                SendToHost(record.hdr, ZN_REALWND_MOVED);
                // The move itself was made without redrawing, so a visible window is invalidated
                // here. Visibility is read after the host has been notified.
                if (::IsWindowVisible(real)) {
                    ::InvalidateRect(real, nullptr, TRUE);
                    ::SetWindowPos(
                        real, nullptr, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
                }
            }
            SetHandled();
            return true;
        }
        case WM_SHOWWINDOW: {
            // The holder's own state must change first, because IsVisible below depends on it.
            SetState(ZU_STATE_HIDDEN, wParam == 0);
            if (HWND real = RealWindow()) {
                // A hidden ancestor keeps the real window as it is; showing the ancestor shows it.
                if (wParam == 0)
                    ::ShowWindow(real, SW_HIDE);
                else if (IsVisible())
                    ::ShowWindow(real, SW_SHOW);
            }
            SetHandled();
            return true;
        }
        case WM_DESTROY:
            // The real window is only hidden, not destroyed: it belongs to the host.
            if (HWND real = RealWindow()) ::ShowWindow(real, SW_HIDE);
            SetHandled();
            return true;
        default:
            return CZuWindow::HandleMessage(hwnd, message, wParam, lParam, result);
    }
}

// Leaves the holder's own hidden bit alone, so an item hidden by itself stays hidden when its
// panel is shown again.
void CZuRealWnd::ShowHostedWindows(bool show) {
    if (HWND real = RealWindow()) ::ShowWindow(real, show && IsVisible() ? SW_SHOW : SW_HIDE);
}
