// The window side of a skinned view: its window class, its creation as a child, and the
// double-buffered painting. T supplies Render(HDC), which brings its back buffer up to date and
// copies it to the device context.
#pragma once
#include <windows.h>

#include "platform/GdiGuards.h"
#include "platform/WindowImpl.h"

template <class T>
class CZuViewImpl : public qor::WindowImpl {
public:
    static constexpr const wchar_t* kClassName = L"ZuDialogView";
    static constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP;
    static constexpr DWORD kViewExStyle = WS_EX_CONTROLPARENT;

    static bool RegisterViewClass() {
        return RegisterWindowClass(kClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                   ::LoadCursorW(nullptr, IDC_ARROW),
                                   reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    }

    HWND CreateViewWindow(HWND parent, UINT controlId, const wchar_t* text) {
        if (!RegisterViewClass()) return nullptr;
        RECT rect = {0, 0, 0, 0};
        if (parent) ::GetClientRect(parent, &rect);
        return CreateWindowFor(kClassName, parent, rect, text, kViewStyle, kViewExStyle, controlId);
    }

    QOR_BEGIN_MSG_MAP(CZuViewImpl)
        QOR_MESSAGE_HANDLER(WM_PRINT, OnPrint)
        QOR_MESSAGE_HANDLER(WM_PAINT, OnPaint)
        QOR_MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    QOR_END_MSG_MAP()

protected:
    LRESULT OnPrint(UINT, WPARAM wParam, LPARAM, BOOL&) {
        static_cast<T*>(this)->Render(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
        qor::PaintDc dc(Hwnd());
        if (dc.Get()) static_cast<T*>(this)->Render(dc.Get());
        return 0;
    }
    // Everything is drawn from the back buffer; erasing would only flicker.
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};
