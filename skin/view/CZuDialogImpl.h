// A skinned dialog's frame: a window without system border or caption whose client area the
// dialog view covers, with its own modal loop. T is the concrete dialog; its message map comes
// first and chains to this one:
//
//   class CMyDialog : public CZuDialogImpl<CMyDialog> {
//       QOR_BEGIN_MSG_MAP(CMyDialog)
//           QOR_MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
//           QOR_CHAIN_MSG_MAP(CZuDialogImpl<CMyDialog>)
//       QOR_END_MSG_MAP()
//   };
#pragma once
#include <windows.h>

#include "platform/WindowImpl.h"
#include "skin/view/CZuDialogView.h"
#include "skin/view/ZuFrameRules.h"
#include "skin/window/ZuNotify.h"

template <class T, class TView = CZuDialogView>
class CZuDialogImpl : public qor::WindowImpl {
public:
    // The frame's style when the view names none.
    static constexpr DWORD kDefaultFrameStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    explicit CZuDialogImpl(int layoutResourceId) : layoutResourceId_(layoutResourceId) {}

    TView& View() { return view_; }
    int ResultCode() const { return result_; }

    // Shows the dialog and returns the code given to EndModal; 0 when the frame cannot be made.
    int RunModal(HWND owner = nullptr) {
        if (!owner) owner = ::GetActiveWindow();
        bool disabledOwner = false;
        // Only an owner that is enabled now is disabled here and enabled again later. With nested
        // dialogs, an owner already disabled by an outer one therefore stays disabled when the
        // inner one ends.
        if (owner && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner)) {
            ::EnableWindow(owner, FALSE);
            disabledOwner = true;
        }
        // Cleared before CreateFrame, because a WM_INITDIALOG handler may already call EndModal.
        // The loop below then ends before it waits for a message.
        endRequested_ = false;
        HWND frame = CreateFrame(owner);
        if (!frame) {
            if (disabledOwner) ::EnableWindow(owner, TRUE);
            return 0;
        }
        // Centred only now, since CreateFrame may have resized the frame after creating it.
        ZuFrame::Centre(frame, owner);
        if (bringToForeground_) ZuFrame::BringToForeground(frame);

        MSG msg;
        // The peek leaves WM_QUIT in the queue for the outer loop. All three conditions are tested
        // before GetMessageW, which could otherwise block after the dialog has ended.
        while (!::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && !endRequested_ &&
               ::IsWindow(frame)) {
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == -1) continue;
            if (got == 0) {
                // The quit request belongs to the program's outer loop: put it back.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }

        endRequested_ = false;
        if (::IsWindow(frame))
            ::SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        // The owner is enabled while the frame still exists. If the frame were destroyed first,
        // the system would find the owner disabled and could activate a window of another program.
        if (disabledOwner) {
            ::EnableWindow(owner, TRUE);
            if (::GetActiveWindow() == frame) ::SetActiveWindow(owner);
        }
        if (::IsWindow(frame)) ::DestroyWindow(frame);
        return result_;
    }

    // Ends the loop with `code`; the empty thread message wakes a loop waiting for input.
    void EndModal(int code) {
        result_ = code;
        endRequested_ = true;
        ::PostThreadMessageW(::GetCurrentThreadId(), 0, 0, 0);
    }

    HWND CreateFrame(HWND parent) {
        if (!view_.IsLoaded()) {
            if (layoutResourceId_ == 0 || !view_.LoadLayoutResource(layoutResourceId_)) return nullptr;
        }
        const wchar_t* className = ZuFrame::RegisterFrameClass();
        if (!className) return nullptr;
        const RECT rect = {0, 0, view_.MinWidth(), view_.MinHeight()};
        const DWORD style = view_.FrameStyle() ? view_.FrameStyle() : kDefaultFrameStyle;
        const std::wstring& title = view_.Title();
        HWND frame = CreateWindowFor(className, parent, rect, title.empty() ? nullptr : title.c_str(), style,
                                     view_.FrameExStyle());
        if (!frame) return nullptr;
        ZuFrame::DisableTheme(frame);
        if (view_.IsWindow()) ::DestroyWindow(view_.Hwnd());
        view_.CreateView(frame, kZuViewControlId);

        bringToForeground_ = true;
        ::SendMessageW(frame, WM_INITDIALOG, reinterpret_cast<WPARAM>(frame), 0);
        view_.ShowRealWindows();
        // The dialog may have closed itself while setting up.
        if (Hwnd() != frame) return Hwnd();

        if (view_.Width() && view_.Height()) {
            RECT window, client;
            ::GetWindowRect(frame, &window);
            ::GetClientRect(frame, &client);
            const int extraW = (window.right - window.left) - client.right;
            const int extraH = (window.bottom - window.top) - client.bottom;
            ::SetWindowPos(frame, nullptr, 0, 0, view_.Width() + extraW, view_.Height() + extraH,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        }
        return frame;
    }

    bool PreTranslateMessage(MSG* msg) { return ZuFrame::PreTranslate(Hwnd(), view_.Hwnd(), msg); }

    QOR_BEGIN_MSG_MAP(CZuDialogImpl)
        QOR_MESSAGE_HANDLER(WM_SIZE, OnSize)
        QOR_MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        QOR_MESSAGE_HANDLER(WM_CLOSE, OnClose)
        QOR_MESSAGE_HANDLER(WM_ERASEBKGND, DrawNothing)
        QOR_MESSAGE_HANDLER(WM_NCACTIVATE, DrawNothing)
        QOR_MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
        QOR_MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
        QOR_MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        QOR_COMMAND_ID_HANDLER(IDOK, OnOkCancel)
        QOR_COMMAND_ID_HANDLER(IDCANCEL, OnOkCancel)
        QOR_MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    QOR_END_MSG_MAP()

protected:
    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
        handled = FALSE;  // the default handling follows
        // A minimized frame has no useful client size, so the view keeps its last one.
        if (wParam == SIZE_MINIMIZED || !view_.IsWindow()) return 0;
        if (wParam != SIZE_MAXIMIZED || view_.IsResizable()) {
            RECT client;
            ::GetClientRect(Hwnd(), &client);
            ::MoveWindow(view_.Hwnd(), 0, 0, client.right, client.bottom, TRUE);
        } else {
            // Only a resizable layout may be maximized; anything else goes back to its own size.
            ::SetWindowLongW(Hwnd(), GWL_STYLE, ::GetWindowLongW(Hwnd(), GWL_STYLE) & ~WS_MAXIMIZE);
            ZuFrame::Centre(Hwnd(), ::GetWindow(Hwnd(), GW_OWNER));
        }
        return 0;
    }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
        if (view_.IsWindow()) ::SetFocus(view_.Hwnd());
        return 0;
    }
    // WM_CLOSE is answered without the default handling, which would destroy the frame at once;
    // the cancel command decides instead.
    LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&) {
        ::SendMessageW(Hwnd(), WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    // For WM_ERASEBKGND, 1 means the background is done, which avoids flicker before the view
    // paints. For WM_NCACTIVATE, it allows the activation change without the default drawing of a
    // system caption.
    LRESULT DrawNothing(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL&) {
        ZuFrame::LimitMaximized(Hwnd(), reinterpret_cast<MINMAXINFO*>(lParam), view_.IsResizable(),
                                view_.Width(), view_.Height());
        return 0;
    }
    LRESULT OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        // With wParam 0, lParam is a plain RECT; left as it is, it makes the client area cover the
        // whole window.
        if (wParam)
            ZuFrame::CalcClientArea(Hwnd(), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam), view_.MinWidth(),
                                    view_.MinHeight());
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
        handled = FALSE;
        // Ctrl+Enter and Ctrl+Esc are left alone, and a frame disabled by a dialog above it
        // ignores both keys.
        if (::IsWindowEnabled(Hwnd()) && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
            if (wParam == VK_ESCAPE)
                ::SendMessageW(Hwnd(), WM_COMMAND, IDCANCEL, 0);
            else if (wParam == VK_RETURN)
                ::SendMessageW(Hwnd(), WM_COMMAND, IDOK, 0);
        }
        return 0;
    }
    LRESULT OnOkCancel(WORD, WORD id, HWND, BOOL&) {
        ZuFrame::NotifyDefaultClick(Hwnd(), id);
        return 0;
    }
    LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        ZuFrame::ForwardWheel(wParam, lParam);
        return 1;
    }

    int layoutResourceId_;
    int result_ = 0;
    TView view_;
    bool bringToForeground_ = true;
    bool endRequested_ = false;
};
