// A bitmap borrowed from ZuBmpPool together with the way it is drawn: sub-image width, mode
// (plain copy, one transparent mask colour, or per-pixel alpha) and mask colour.
#pragma once
#include <windows.h>

class ZuImage {
public:
    enum Mode { kModeNone = 0, kModeMask = 1, kModeAlpha = 2 };

    HBITMAP bitmap = nullptr;  // borrowed; never freed here
    int subWidth = 0;          // 0: the bitmap is one image
    int mode = kModeNone;
    COLORREF maskColour = RGB(0xFF, 0x00, 0xFF);

    bool HasBitmap() const { return bitmap != nullptr; }
    int Width() const;
    int Height() const;

    // Sub-image `index` at (x, y) at its own size; -1 draws the whole bitmap. Nothing is drawn
    // without a bitmap or when the bitmap has no sub-images and `index` is not -1.
    void DrawSubImage(HDC dc, int x, int y, int index) const;
    // The source piece (x, y, width, height) into the destination rectangle, stretched when the
    // sizes differ. Stretched or partial drawing knows modes none and mask; alpha draws nothing.
    void DrawPiece(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const;

private:
    void Copy(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const;
    void CopyMasked(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const;
    void BlendAlpha(HDC dc, int sx, int sy, int w, int h, int dx, int dy) const;
};
