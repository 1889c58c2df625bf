#include "skin/ZuPaint.h"

#include "platform/UniqueHandle.h"
#include "skin/ZuGdi.h"
#include "skin/ZuValueRead.h"

namespace ZuPaint {
namespace {

// msimg32 is loaded for each call and released afterwards: gradients and blends are rare enough
// that keeping the library mapped is not worth a process-wide handle.
template <typename Fn>
qor::UniqueLibrary BindMsimg32(const char* name, Fn*& fn) {
    qor::UniqueLibrary library(::LoadLibraryW(L"msimg32.dll"));
    fn = library ? reinterpret_cast<Fn*>(reinterpret_cast<void*>(::GetProcAddress(library.Get(), name))) : nullptr;
    return library;
}

using GradientFillFn = BOOL WINAPI(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
using AlphaBlendFn = BOOL WINAPI(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour) {
    TRIVERTEX v{};
    v.x = x;
    v.y = y;
    v.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
    v.Alpha = 0;
    return v;
}

}  // namespace

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    if (colour == ZuRead::kNoColour || rect.right <= rect.left || rect.bottom <= rect.top) return;
    // ExtTextOut with an opaque rectangle fills without creating a brush.
    COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

void Outline(HDC dc, const RECT& rect, COLORREF colour) {
    if (colour == ZuRead::kNoColour) return;
    ZuGdi::UniqueObject pen(::CreatePen(PS_SOLID, 1, colour));
    if (!pen) return;
    ZuGdi::SelectGuard selectPen(dc, pen.Get());
    ZuGdi::SelectGuard selectBrush(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

bool Gradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    GradientFillFn* fill = nullptr;
    qor::UniqueLibrary library = BindMsimg32("GradientFill", fill);
    if (!fill) return false;
    TRIVERTEX vertices[2] = {Vertex(rect.left, rect.top, from), Vertex(rect.right, rect.bottom, to)};
    GRADIENT_RECT piece{0, 1};
    return fill(dc, vertices, 2, &piece, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H) != FALSE;
}

bool AlphaBlendDc(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                  BLENDFUNCTION blend) {
    if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return false;
    AlphaBlendFn* alphaBlend = nullptr;
    qor::UniqueLibrary library = BindMsimg32("AlphaBlend", alphaBlend);
    if (!alphaBlend) return false;
    return alphaBlend(dest, x, y, width, height, source, sx, sy, sw, sh, blend) != FALSE;
}

bool BlendSolid(HDC dc, const RECT& rect, COLORREF colour, BYTE alpha) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    ZuGdi::UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    ZuGdi::UniqueObject pixel(::CreateCompatibleBitmap(dc, 1, 1));
    if (!memory || !pixel) return false;
    ZuGdi::SelectGuard select(memory.Get(), pixel.Get());
    ::SetPixelV(memory.Get(), 0, 0, colour);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    return AlphaBlendDc(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.Get(), 0, 0,
                        1, 1, blend);
}

}  // namespace ZuPaint
