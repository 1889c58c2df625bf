// Runs of the real qorupd.exe with its dialog on the display: the process started without waiting,
// its windows found, real mouse input at the dialog's coordinates, message boxes answered, and
// screenshots of the dialog saved as PNG in the build folder. Every wait pumps this thread's
// messages, because the dialog disables an owner window of ours with a cross-process message.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/GdiGuards.h"
#include "platform/StartupGuards.h"
#include "tests/run/WholeRun.h"
#include "tests/support/Canvas.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Process.h"

namespace qortest {

// One qorupd.exe run, started and left running; ended by force only when a test leaves it behind.
class Running {
public:
    Running(const std::wstring& exe, const std::wstring& args) : process_(exe, args) {}

    bool Started() const { return process_.Started(); }
    DWORD Pid() const { return process_.Pid(); }
    bool Ended(DWORD ms) const {
        return PumpUntil([&] { return process_.Wait(0); }, ms);
    }
    DWORD ExitCode() const { return process_.ExitCode(); }

    // A visible top-level window of the run with that class ("ZuDialogFrame", "#32770"), or null.
    HWND Window(const wchar_t* windowClass) const {
        Search s{process_.Pid(), windowClass, nullptr};
        ::EnumWindows(&Running::Visit, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    HWND WaitWindow(const wchar_t* windowClass, DWORD ms) const {
        HWND w = nullptr;
        PumpUntil([&] { return (w = Window(windowClass)) != nullptr; }, ms);
        return w;
    }
    // The dialog's frame, raised above every other window: a display shared with other test
    // programs must not cover what the screenshots and clicks need.
    HWND Dialog(DWORD ms = 15000) const {
        HWND frame = WaitWindow(L"ZuDialogFrame", ms);
        if (frame) ::SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return frame;
    }

private:
    struct Search {
        DWORD pid;
        const wchar_t* cls;
        HWND found;
    };
    static BOOL CALLBACK Visit(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        wchar_t cls[64] = {};
        ::GetClassNameW(w, cls, 64);
        if (pid != s->pid || !::IsWindowVisible(w) || wcscmp(cls, s->cls) != 0) return TRUE;
        s->found = w;
        return FALSE;
    }

    qortest::ChildProcess process_;
};

inline std::wstring WindowText(HWND w) {
    wchar_t text[512] = {};
    ::GetWindowTextW(w, text, 512);
    return text;
}

// A real click at (x, y) of the window, through the system's input queue.
inline void ClickAt(HWND window, int x, int y) {
    RECT r{};
    ::GetWindowRect(window, &r);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    auto at = [&](DWORD flags) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dx = static_cast<LONG>(((r.left + x) * 65536 + cx - 1) / cx);
        in.mi.dy = static_cast<LONG>(((r.top + y) * 65536 + cy - 1) / cy);
        in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
        ::SendInput(1, &in, sizeof(in));
        PumpFor(60);
    };
    at(0);
    at(MOUSEEVENTF_LEFTDOWN);
    at(MOUSEEVENTF_LEFTUP);
}

// Where the dialog's items are, from the layout (490 x 325; header 30, footer 47 at the bottom).
struct Spot {
    int x, y;
};
constexpr Spot kCloseButton{466, 12};  // header, -40,1
constexpr Spot kCancelLink{423, 301};  // footer, -80,7
constexpr Spot kCheckBox{16, 301};     // footer, 0,7
constexpr Spot kRetryLink{320, 47};    // in the message, after the network failure's text
constexpr Spot kExitButton{440, 300};  // footer, -80,0,-0,-0

// Whether a window's pixels in `rect` (window coordinates) read from the screen differ between
// two moments; used to see the bar move.
inline std::vector<COLORREF> Pixels(HWND window, RECT part) {
    RECT r{};
    ::GetWindowRect(window, &r);
    std::vector<COLORREF> out;
    HDC screen = ::GetDC(nullptr);
    for (int y = part.top; y < part.bottom; y += 2)
        for (int x = part.left; x < part.right; x += 2)
            out.push_back(::GetPixel(screen, r.left + x, r.top + y));
    ::ReleaseDC(nullptr, screen);
    return out;
}

// The window as the screen shows it, saved as <build>/show-shots/<name>.png; the path, or empty.
inline std::wstring Screenshot(HWND window, const std::wstring& name) {
    RECT r{};
    if (!::GetWindowRect(window, &r)) return L"";
    Canvas shot(r.right - r.left, r.bottom - r.top);
    {
        const qor::WindowDc screen(nullptr);
        ::BitBlt(shot.Dc(), 0, 0, shot.Width(), shot.Height(), screen.Get(), r.left, r.top, SRCCOPY);
    }
    const std::wstring folder = BuildPath(L"show-shots");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name + L".png";
    const qor::ScopedGdiplus gdiplus;
    return gdiplus.Ok() && SavePng(shot, path) ? path : L"";
}

// A message box of the run: its text, and a click on one of its buttons.
inline std::wstring BoxText(HWND box) {
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}
inline void PressButton(HWND box, int id) {
    HWND button = ::GetDlgItem(box, id);
    ::PostMessageW(button ? button : box, button ? BM_CLICK : WM_COMMAND, button ? 0 : id, 0);
}

// A visible top-level window of this process to own the dialog, as the host's window would.
class OwnerWindow {
public:
    OwnerWindow() {
        window_ = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                    nullptr, nullptr, nullptr, nullptr);
    }
    ~OwnerWindow() {
        if (window_) ::DestroyWindow(window_);
    }
    HWND Get() const { return window_; }
    std::wstring Number() const {
        return std::to_wstring(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window_)));
    }

private:
    HWND window_ = nullptr;
};

}  // namespace qortest
