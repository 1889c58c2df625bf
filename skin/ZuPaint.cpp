/*
 * Draws outlines, gradients and alpha blends with plain GDI calls. Temporary objects are held by
 * guards declared after their owners, so each is selected out of its device context before it is
 * deleted. BlendSolid gets its effect by stretching a single pixel through AlphaBlendDc.
 */
#include "skin/ZuPaint.h"

#include "platform/GdiGuards.h"
#include "skin/ZuValueRead.h"

namespace ZuPaint {
namespace {

TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour) {
    TRIVERTEX v{};
    v.x = x;
    v.y = y;
    // Vertex channels are 16 bits wide, so the 8-bit value goes into the high byte: 0x80 becomes
    // 0x8000.
    v.Red = static_cast<COLOR16>(GetRValue(colour) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(colour) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(colour) << 8);
    v.Alpha = 0;
    return v;
}

}  // namespace

void Outline(HDC dc, const RECT& rect, COLORREF colour) {
    if (colour == ZuRead::kNoColour) return;
    qor::UniquePen pen(::CreatePen(PS_SOLID, 1, colour));
    if (!pen) return;
    qor::SelectGuard selectPen(dc, pen.Get());
    // Rectangle also fills with the current brush; the hollow one leaves the interior as it was.
    qor::SelectGuard selectBrush(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

bool Gradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    TRIVERTEX vertices[2] = {Vertex(rect.left, rect.top, from), Vertex(rect.right, rect.bottom, to)};
    // The two numbers are indexes into vertices: the upper left corner, then the lower right.
    GRADIENT_RECT piece{0, 1};
    return ::GradientFill(dc, vertices, 2, &piece, 1,
                          vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H) != FALSE;
}

bool AlphaBlendDc(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                  BLENDFUNCTION blend) {
    if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return false;
    return ::AlphaBlend(dest, x, y, width, height, source, sx, sy, sw, sh, blend) != FALSE;
}

bool BlendSolid(HDC dc, const RECT& rect, COLORREF colour, BYTE alpha) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    qor::MemoryDc memory(dc);
    // Made compatible with dc rather than memory: a fresh memory DC holds a monochrome bitmap, and
    // a pixel compatible with that would lose the colour.
    qor::UniqueBitmap pixel(::CreateCompatibleBitmap(dc, 1, 1));
    if (!memory || !pixel) return false;
    qor::SelectGuard select(memory.Get(), pixel.Get());
    ::SetPixelV(memory.Get(), 0, 0, colour);
    // The last 0 turns per-pixel alpha off, so only the constant counts: alpha 128 mixes about
    // half colour with half of what is already there.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    return AlphaBlendDc(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.Get(),
                        0, 0, 1, 1, blend);
}

}  // namespace ZuPaint
