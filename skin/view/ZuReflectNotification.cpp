/*
 * Finds the child control a parent's message concerns and sends the message back to it under a
 * shifted number, passing the child's answer out as the result. Each message family stores its
 * child differently, so the switch extracts the handle first and one shared check and send follow.
 */
#include "skin/view/ZuReflectNotification.h"

bool ZuReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND child = nullptr;
    switch (message) {
        case WM_NOTIFY:
            child = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
            break;
        case WM_DRAWITEM:
            // A zero wParam means the request came from a menu, which has no control to reflect
            // to.
            if (wParam) child = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_MEASUREITEM:
            // MEASUREITEMSTRUCT holds no window handle, so the control is looked up by its id.
            if (wParam) child = ::GetDlgItem(parent, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID);
            break;
        case WM_COMPAREITEM:
            if (wParam) child = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_DELETEITEM:
            if (wParam) child = reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            child = reinterpret_cast<HWND>(lParam);
            break;
        default:
            return false;
    }
    // A notification the parent sent in its own name must not be reflected to itself.
    if (!child || child == parent || !::IsWindow(child)) return false;
    // WM_NOTIFY, 0x004E, arrives as 0x204E. The answer counts as handled even if the child ignored
    // the message.
    result = ::SendMessageW(child, kZuReflectBase + message, wParam, lParam);
    return true;
}
