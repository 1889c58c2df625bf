// Notification records that window objects and the view send with WM_NOTIFY. Each record starts
// with NMHDR; a receiver reads only the fields of the code it handles.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

enum ZuNotifyCode : UINT {
    ZN_CLICK = 1,
    ZN_REALWND_MOVED = 2,
    ZN_ITEM_HOVER = 3,
    ZN_ITEM_LEAVE = 4,
    ZN_TAB_CHANGING = 5,
    ZN_WINDOW_EVENT = 6,
    ZN_ITEM_PRESS = 7,
    ZN_INVALIDATE_RECT = 1000,
};

// The view's own control id, also the idFrom of every record it relays.
constexpr UINT kZuViewControlId = 1000;

// ZN_CLICK
struct ZuNmClick {
    NMHDR hdr;
    uint32_t itemId;
    const char* itemClass;  // tag name of the clicked window; "" from the dialog frame
};
// ZN_REALWND_MOVED
struct ZuNmRealWndMoved {
    NMHDR hdr;
    uint32_t itemId;
    RECT rect;
};
// ZN_ITEM_HOVER, ZN_ITEM_LEAVE, ZN_ITEM_PRESS
struct ZuNmItem {
    NMHDR hdr;
    uint32_t itemId;
};
// ZN_TAB_CHANGING; the receiver sets refuse to keep the current tab
struct ZuNmTabChanging {
    NMHDR hdr;
    uint32_t itemId;
    int newIndex;
    int oldIndex;
    int refuse;
};
// ZN_WINDOW_EVENT
enum : int { kZuEventMouseMove = 3, kZuEventMouseLeave = 4 };
struct ZuNmWindowEvent {
    NMHDR hdr;
    uint32_t itemId;
    const char* itemClass;  // always "wnd"
    int event;
};
// ZN_INVALIDATE_RECT: hwndFrom is null, idFrom is the sender's command id
struct ZuNmInvalidateRect {
    NMHDR hdr;
    uint32_t handle;  // object handle of the sender
    RECT rect;
};
