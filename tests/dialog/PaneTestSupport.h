// Shared pieces of the web pane tests: an OLE apartment for the whole run, a visible top-level
// parent window, message pumping and a look at the windows on the desktop.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/MessagePump.h"

namespace qortest {

// A plain visible window that stands for the dialog view: a child of one visible top-level
// window made once per run (under Xvfb without a window manager, hiding or destroying a visible
// top-level window waits two seconds for the X server).
class ParentWindow {
public:
    explicit ParentWindow(int width = 400, int height = 300) {
        HWND top = TopLevel();
        hwnd_ = ::CreateWindowExW(0, kClass, L"view", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                  height, top, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow() {
        if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    HWND Hwnd() const { return hwnd_; }

    static HWND TopLevel() {
        static HWND top = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
            wc.lpszClassName = kClass;
            ::RegisterClassW(&wc);
            return ::CreateWindowExW(0, kClass, L"pane test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                                     640, 480, nullptr, nullptr, wc.hInstance, nullptr);
        }();
        return top;
    }

private:
    static constexpr const wchar_t* kClass = L"QorPaneTestParent";
    HWND hwnd_ = nullptr;
};

inline bool HasStyle(HWND hwnd, LONG style) { return (::GetWindowLongW(hwnd, GWL_STYLE) & style) == style; }

inline BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param) {
    if (::IsWindowVisible(hwnd)) reinterpret_cast<std::set<HWND>*>(param)->insert(hwnd);
    return TRUE;
}

// Visible top-level windows of every process on the desktop.
inline std::set<HWND> VisibleTopLevelWindows() {
    std::set<HWND> windows;
    ::EnumWindows(&CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace qortest
