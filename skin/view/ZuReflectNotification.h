// Control notifications a parent hands back to the control that sent them, the way common controls
// expect to find their own drawing requests.
#pragma once
#include <windows.h>

// What a reflected message arrives as: its own number plus this base.
constexpr UINT kZuReflectBase = WM_USER + 0x1C00;

// Sends owner-draw and colour requests back to the child they concern. False when the message is
// not one of those or names no child.
bool ZuReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
