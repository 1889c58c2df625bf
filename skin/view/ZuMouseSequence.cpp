/*
 * Turns the view's mouse messages into state bits, messages to window objects and notifications to
 * the view's parent. The hovered and pushed objects are remembered as handles, not pointers,
 * because a handler may destroy objects; a handle is looked up again after such calls. Press sets
 * both handles, and Release clicks only if they still match.
 */
#include "skin/view/ZuMouseSequence.h"

#include <windowsx.h>

#include "skin/view/ZuLinkOpener.h"
#include "skin/window/ZuNotify.h"

namespace {

// A WM_NOTIFY from the view to its parent with an item id (hover, leave, press).
void NotifyItem(HWND view, UINT code, UINT itemId) {
    // The record is valid only during the synchronous send, so a receiver must copy what it wants
    // to keep.
    ZuNmItem record = {};
    record.hdr.hwndFrom = view;
    record.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(view));
    record.hdr.code = code;
    record.itemId = itemId;
    ::SendMessageW(::GetParent(view), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

void NotifyClick(HWND view, UINT itemId, const char* itemClass) {
    ZuNmClick record = {};
    record.hdr.hwndFrom = view;
    record.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(view));
    record.hdr.code = ZN_CLICK;
    record.itemId = itemId;
    record.itemClass = itemClass;
    ::SendMessageW(::GetParent(view), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

}  // namespace

void ZuMouseSequence::ChangeState(CZuWindow* window, UINT bit, bool on) {
    window->SetState(bit, on);
    if (window->RepaintsOnStateChange()) owner_.Repaint(*window);
}

void ZuMouseSequence::Move(HWND view, WPARAM wParam, LPARAM lParam) {
    const ZuHandle hit = owner_.HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    CZuWindow* window = FindWindowByHandle(hit);
    if (!window) return;
    if (!window->IsDisabled()) window->SendToWindow(WM_MOUSEMOVE, wParam, lParam);
    // Sent on every move over an object, even a disabled one, before the check for a changed
    // hover.
    NotifyItem(view, ZN_ITEM_HOVER, window->CommandId());
    if (hit == hover_) return;
    if (CZuWindow* old = FindWindowByHandle(hover_)) {
        if (!old->IsDisabled()) {
            ChangeState(old, ZU_STATE_HOVER, false);
            old->SendToWindow(WM_MOUSELEAVE);
            NotifyItem(view, ZN_ITEM_LEAVE, old->CommandId());
        }
    }
    // The handlers above may have changed the tree; look the window up again.
    window = FindWindowByHandle(hit);
    // A disabled object gets no hover bit, but it still becomes hover_ and its tip is shown.
    if (window && !window->IsDisabled()) ChangeState(window, ZU_STATE_HOVER, true);
    hover_ = hit;
    owner_.HoverChanged(window ? window->Tip() : std::wstring());
}

void ZuMouseSequence::Leave(HWND view) {
    // The pushed object's id replaces the hovered one's; with neither, the parent still gets a
    // leave, with id 0.
    UINT lastId = 0;
    if (CZuWindow* hovered = FindWindowByHandle(hover_)) {
        ChangeState(hovered, ZU_STATE_HOVER, false);
        hovered->SendToWindow(WM_MOUSELEAVE);
        lastId = hovered->CommandId();
    }
    hover_ = 0;
    if (CZuWindow* pressed = FindWindowByHandle(push_)) {
        ChangeState(pressed, ZU_STATE_PUSHED, false);
        lastId = pressed->CommandId();
    }
    push_ = 0;
    NotifyItem(view, ZN_ITEM_LEAVE, lastId);
}

void ZuMouseSequence::Press(HWND view, WPARAM wParam, LPARAM lParam) {
    const ZuHandle hit = owner_.HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    CZuWindow* target = FindWindowByHandle(hit);
    if (!target || target->IsDisabled()) return;
    owner_.PressStarting();
    // Setting hover_ as well lets a release with no move in between count as a click.
    hover_ = push_ = hit;
    ChangeState(target, ZU_STATE_PUSHED, true);
    target->SendToWindow(WM_LBUTTONDOWN, wParam, lParam);
    if ((target = FindWindowByHandle(hit)) != nullptr) NotifyItem(view, ZN_ITEM_PRESS, target->CommandId());
}

void ZuMouseSequence::Release(HWND view, WPARAM wParam, LPARAM lParam) {
    if (!push_) return;
    const ZuHandle pushed = push_;
    // Cleared before any handler runs, so a nested Release returns at once instead of clicking
    // twice.
    push_ = 0;
    CZuWindow* window = FindWindowByHandle(pushed);
    if (!window) return;
    ChangeState(window, ZU_STATE_PUSHED, false);
    // Pressed on A and released over B: A loses its pushed bit, but neither object is clicked.
    if (pushed != hover_) return;
    window->SendToWindow(WM_LBUTTONUP, wParam, lParam);
    // The window may be gone after its own handler.
    if ((window = FindWindowByHandle(pushed)) == nullptr) return;
    // A link takes precedence over the click notification; an object with no link and command id 0
    // reports nothing.
    if (!window->LinkTarget().empty())
        ZuLink::Open(view, window->LinkTarget());
    else if (window->CommandId() != 0)
        NotifyClick(view, window->CommandId(), window->GetTagName());
}
