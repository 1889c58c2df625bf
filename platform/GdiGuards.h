// Guards for GDI objects and device contexts. Each releases or restores what it holds on every
// path; none can be copied.
#pragma once
#include <windows.h>

#include "platform/UniqueHandle.h"

namespace qor {

// A GDI object (bitmap, font, pen, brush, region). With Owning = false it only names an object
// somebody else deletes, so both kinds read the same at the call site.
template <typename T, bool Owning>
struct GdiObjectTraits {
    using Type = T;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept {
        if (Owning) ::DeleteObject(h);
    }
};
template <typename T, bool Owning = true>
using GdiObject = UniqueHandle<GdiObjectTraits<T, Owning>>;

using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueFont = GdiObject<HFONT>;
using UniquePen = GdiObject<HPEN>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniqueRegion = GdiObject<HRGN>;

// An icon. With Owning = false it names a shared icon (the system's, from LoadIcon) that must
// never be destroyed; with Owning = true one of our own, destroyed with its guard.
template <bool Owning>
struct IconTraits {
    using Type = HICON;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept {
        if (Owning) ::DestroyIcon(h);
    }
};
template <bool Owning = true>
using Icon = UniqueHandle<IconTraits<Owning>>;

using UniqueIcon = Icon<true>;
using SharedIcon = Icon<false>;

// Selects an object into a device context and puts the previous one back on destruction. It
// keeps the device context it was made with, so the restore always goes to the right one.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() {
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

    bool Selected() const noexcept { return old_ && old_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Fills a rectangle with one colour through the device context's own brush, so painting makes
// no brush; the context's brush colour is put back afterwards. A context without one gets a
// brush of its own for the fill. No colour (CLR_INVALID, also the skins' unset colour) and an
// empty or inverted rectangle fill nothing.
inline void FillSolid(HDC dc, const RECT& rect, COLORREF colour) noexcept {
    if (colour == CLR_INVALID || rect.right <= rect.left || rect.bottom <= rect.top) return;
    const COLORREF old = ::SetDCBrushColor(dc, colour);
    if (old == CLR_INVALID) {
        UniqueBrush brush(::CreateSolidBrush(colour));
        if (brush) ::FillRect(dc, &rect, brush.Get());
        return;
    }
    ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    ::SetDCBrushColor(dc, old);
}

// Saves a device context's whole state (objects, clip region, modes) and restores it.
class SavedDc {
public:
    explicit SavedDc(HDC dc) noexcept : dc_(dc), saved_(::SaveDC(dc)) {}
    ~SavedDc() {
        if (saved_) ::RestoreDC(dc_, saved_);
    }
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

private:
    HDC dc_;
    int saved_;
};

// Narrows a device context's clipping to a rectangle and puts the previous clipping back (no
// clipping, when it had none).
class ClipGuard {
public:
    ClipGuard(HDC dc, const RECT& rect) noexcept : dc_(dc), saved_(::CreateRectRgn(0, 0, 0, 0)) {
        if (saved_) hadClip_ = ::GetClipRgn(dc, saved_.Get()) == 1;
        ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    }
    ~ClipGuard() { ::SelectClipRgn(dc_, hadClip_ ? saved_.Get() : nullptr); }
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    HDC dc_;
    UniqueRegion saved_;
    bool hadClip_ = false;
};

// A memory device context compatible with `like` (the screen when null).
class MemoryDc {
public:
    explicit MemoryDc(HDC like = nullptr) noexcept : dc_(::CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (dc_) ::DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HDC dc_;
};

// GetDC / ReleaseDC for a window (the screen when null).
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const noexcept { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// BeginPaint / EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
    ~PaintDc() { ::EndPaint(hwnd_, &ps_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC Get() const noexcept { return dc_; }
    const PAINTSTRUCT& Info() const noexcept { return ps_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_ = {};
    HDC dc_;
};

}  // namespace qor
