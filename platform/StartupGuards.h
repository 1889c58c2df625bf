// Scoped start-up of the system libraries a thread or process uses: COM, GDI+ and Winsock. Each
// guard ends only what it started, so a failed start-up is never answered with a shutdown.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>

namespace qor {

// COM on the calling thread. An apartment already entered with the same model still counts
// (S_FALSE) and is left again; one of the other model (RPC_E_CHANGED_MODE) is not ours to leave.
class ScopedComInit {
public:
    explicit ScopedComInit(DWORD model) : result_(::CoInitializeEx(nullptr, model)) {}
    ~ScopedComInit() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;

    bool Ok() const { return SUCCEEDED(result_); }
    HRESULT Result() const { return result_; }

private:
    const HRESULT result_;
};

class ScopedGdiplus {
public:
    ScopedGdiplus() {
        Gdiplus::GdiplusStartupInput input;
        started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~ScopedGdiplus() {
        if (started_) Gdiplus::GdiplusShutdown(token_);
    }
    ScopedGdiplus(const ScopedGdiplus&) = delete;
    ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;

    bool Ok() const { return started_; }

private:
    ULONG_PTR token_ = 0;
    bool started_ = false;
};

// Winsock 2.2.
class ScopedWinsock {
public:
    ScopedWinsock() {
        WSADATA data;
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~ScopedWinsock() {
        if (started_) ::WSACleanup();
    }
    ScopedWinsock(const ScopedWinsock&) = delete;
    ScopedWinsock& operator=(const ScopedWinsock&) = delete;

    bool Ok() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace qor
