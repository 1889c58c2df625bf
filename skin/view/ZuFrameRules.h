// The dialog frame's rules that do not depend on the dialog class: sizes, centring, foreground,
// key and wheel conventions, and the pre-translation of queued messages.
#pragma once
#include <windows.h>

namespace ZuFrame {

// What the frame's pre-translation sends a focused real window (WM_FORWARDMSG), with the queued
// MSG in lParam; a window that answers 1 has consumed the message.
constexpr UINT kForwardMessage = 0x037F;
// The last keyboard and mouse messages the pre-translation hands a focused real window first; the
// view relays the same mouse messages to its tooltip. The horizontal wheel, after them, is left out.
constexpr UINT kKeyLast = WM_UNICHAR;
constexpr UINT kMouseLast = WM_XBUTTONDBLCLK;

// The frame window class: CS_DROPSHADOW where the system has it (5.1 and later).
const wchar_t* RegisterFrameClass();

// WM_NCCALCSIZE with wParam TRUE: the whole window is client area, at least the minimum size.
void CalcClientArea(HWND frame, NCCALCSIZE_PARAMS* params, int minWidth, int minHeight);
// WM_GETMINMAXINFO: a resizable frame maximizes into its monitor's work area, any other frame to
// the layout's size at (0, 0). Nothing changes when the frame is on no monitor.
void LimitMaximized(HWND frame, MINMAXINFO* info, bool resizable, int width, int height);
// The same limits for a known monitor.
void LimitMaximizedOn(const MONITORINFO& monitor, MINMAXINFO* info, bool resizable, int width, int height);
// Centres over a visible, not minimized owner, else in the work area, and keeps the frame inside
// the work area; a child frame centres in its parent's client area.
void Centre(HWND frame, HWND owner);
// Shows the frame on top and makes it the foreground window, borrowing the input state of the
// thread that holds the foreground now.
void BringToForeground(HWND frame);
// Visual styles off for the frame, when the theme library is already in the process.
void DisableTheme(HWND frame);
// WM_MOUSEWHEEL: the window under the point gets a page up or down.
void ForwardWheel(WPARAM wParam, LPARAM lParam);
// Sends the frame a ZN_CLICK for item 1 (IDOK) or 2 (IDCANCEL) with an empty item class.
void NotifyDefaultClick(HWND frame, UINT itemId);
// Keyboard and mouse messages first go to the focused real window (or its top ancestor under the
// view) as kForwardMessage, then to the dialog manager. True when the message was consumed.
bool PreTranslate(HWND frame, HWND view, MSG* msg);

}  // namespace ZuFrame
