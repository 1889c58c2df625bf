// The message map of a dialog view. T implements the handlers; the map fixes their order: mouse
// messages go to the tooltip first and then on to their own handlers.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "platform/WindowImpl.h"
#include "skin/view/CZuViewImpl.h"
#include "skin/view/ZuFrameRules.h"
#include "skin/view/ZuReflectNotification.h"

// Routes a view window's messages through one ordered table, combining the painting code of
// CZuViewImpl with handlers that T supplies by static dispatch. A mouse message in the relayed
// range goes to the tooltip and is then marked unhandled, so the search continues to T's own
// handler. Whatever the earlier entries leave unhandled ends at ZuReflectNotification, which hands
// control requests back to the child they came from.
template <class T>
class CZuDialogViewImpl : public CZuViewImpl<T> {
public:
    // WM_NOTIFY is reflected to its control only when OnNotify leaves it unhandled, because that
    // entry comes first.
    QOR_BEGIN_MSG_MAP(CZuDialogViewImpl)
        QOR_MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, ZuFrame::kMouseLast, RelayToTooltip)
        QOR_MESSAGE_HANDLER(WM_SIZE, Self().OnSize)
        QOR_CHAIN_MSG_MAP(CZuViewImpl<T>)
        QOR_MESSAGE_HANDLER(WM_DESTROY, Self().OnDestroy)
        QOR_MESSAGE_HANDLER(WM_MOUSEMOVE, Self().OnMouseMove)
        QOR_MESSAGE_HANDLER(WM_MOUSELEAVE, Self().OnMouseLeave)
        QOR_MESSAGE_HANDLER(WM_LBUTTONDOWN, Self().OnLButtonDown)
        QOR_MESSAGE_HANDLER(WM_LBUTTONUP, Self().OnLButtonUp)
        QOR_MESSAGE_HANDLER(WM_LBUTTONDBLCLK, Self().OnLButtonDblClk)
        QOR_MESSAGE_HANDLER(WM_CAPTURECHANGED, Self().OnCaptureChanged)
        QOR_MESSAGE_HANDLER(WM_SETCURSOR, Self().OnSetCursor)
        QOR_MESSAGE_HANDLER(WM_MOUSEWHEEL, Swallow)
        QOR_MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        QOR_MESSAGE_HANDLER(WM_SETFOCUS, Self().OnSetFocus)
        QOR_MESSAGE_HANDLER(WM_KEYDOWN, Self().OnKeyDown)
        QOR_MESSAGE_HANDLER(WM_NOTIFY, Self().OnNotify)
        QOR_MESSAGE_HANDLER(WM_COMMAND, Self().ForwardToParent)
        QOR_MESSAGE_HANDLER(WM_VSCROLL, Self().ForwardToParent)
        QOR_MESSAGE_HANDLER(WM_HSCROLL, Self().ForwardToParent)
        if (ZuReflectNotification(hWnd, uMsg, wParam, lParam, lResult)) return true;
    QOR_END_MSG_MAP()

protected:
    T& Self() { return *static_cast<T*>(this); }

    LRESULT RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
        if (HWND tip = Self().TooltipWindow()) {
            MSG msg = {this->Hwnd(), message, wParam, lParam, 0, {0, 0}};
            ::SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
        handled = FALSE;  // the message's own handler follows
        return 0;
    }
    // Ends the wheel message here; DefWindowProc would pass it up to the parent window.
    LRESULT Swallow(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    // Asks the dialog manager to leave arrows, Tab, Enter and Esc to the view while it has the
    // focus, so they arrive at OnKeyDown.
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) {
        return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    }
};
