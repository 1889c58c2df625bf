// Painting helpers shared by the skins and the window objects.
#pragma once
#include <windows.h>

namespace ZuPaint {

// A one-pixel outline along the inside of the rectangle, interior untouched.
void Outline(HDC dc, const RECT& rect, COLORREF colour);
// Two-colour rectangle gradient (GradientFill). Returns false and draws nothing when the rectangle
// is empty or inverted.
bool Gradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical);
// AlphaBlend; false for an empty source or destination, or when it fails.
bool AlphaBlendDc(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                  BLENDFUNCTION blend);
// Blends a solid colour over a rectangle with one constant alpha (0 = invisible, 255 = opaque).
bool BlendSolid(HDC dc, const RECT& rect, COLORREF colour, BYTE alpha);

}  // namespace ZuPaint
