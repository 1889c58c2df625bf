// Test helpers: a 32-bit top-down DIB section to draw into, read back and save as PNG, and GDI+
// started for the whole test program.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/StartupGuards.h"

namespace qortest {

// The three channels differ, so a red and blue mix-up shows when a pixel is compared.
constexpr COLORREF kSentinel = RGB(0x12, 0x34, 0x56);

// Owns a memory DC with its bitmap selected for its whole life. GDI draws through the DC while
// Fill and At use the same pixels directly through `bits_`.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = kSentinel) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which is why At can index with y *
        // width + x. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = ::CreateCompatibleDC(nullptr);
        bitmap_ =
            ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = ::SelectObject(dc_, bitmap_);
        Fill(fill);
    }
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    // A copy would release the same GDI handles twice.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Fill(COLORREF colour) {
        ::GdiFlush();
        // COLORREF keeps red in the low byte, the DIB keeps blue there: kSentinel is 0x00563412 as
        // a COLORREF and is stored as 0x00123456.
        const uint32_t bgr = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = bgr;
    }
    // GDI may batch drawing calls, so they are flushed before the memory is read. The coordinates
    // are not checked and must lie inside the canvas.
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        const uint32_t p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// The colour of one pixel of a bitmap, whatever its depth.
inline COLORREF SourcePixel(HBITMAP bitmap, int x, int y) {
    BITMAP bm{};
    ::GetObjectW(bitmap, sizeof(bm), &bm);
    // Asking GetDIBits for 32-bit top-down rows makes GDI convert from the bitmap's own format, so
    // a single lookup serves all depths. The whole bitmap is converted on each call.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::GetDIBits(dc, bitmap, 0, bm.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
    ::DeleteDC(dc);
    const uint32_t p = pixels[static_cast<size_t>(y) * bm.bmWidth + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Compares each channel separately, limit included: 10 and 12 match with a tolerance of 2 but not
// with 1.
inline bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The canvas as an opaque PNG file (its alpha bytes mean nothing); GDI+ must be running. Whether
// the file was written.
inline bool SavePng(const Canvas& canvas, const std::wstring& path) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // Sized in bytes as GDI+ reports, since the strings the entries point to follow them in the
    // same block. `png` points into this buffer too, so it must last until Save.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count && !png; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") png = &codecs[i].Clsid;
    if (!png) return false;
    const int width = canvas.Width(), height = canvas.Height();
    // The GDI+ bitmap uses this memory without copying it, so the vector has to outlive `image`.
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = canvas.At(x, y);
            // Alpha is forced to 255, otherwise pixels with a zero top byte would be saved as
            // transparent.
            pixels.push_back(0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
        }
    Gdiplus::Bitmap image(width, height, width * 4, PixelFormat32bppARGB,
                          reinterpret_cast<BYTE*>(pixels.data()));
    return image.Save(path.c_str(), png, nullptr) == Gdiplus::Ok;
}

// Once registered with googletest, this starts GDI+ before the first test and stops it after the
// last, so tests must not keep GDI+ objects beyond their own run.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gdiplus_ = std::make_unique<qor::ScopedGdiplus>(); }
    void TearDown() override { gdiplus_.reset(); }

private:
    std::unique_ptr<qor::ScopedGdiplus> gdiplus_;
};

}  // namespace qortest
