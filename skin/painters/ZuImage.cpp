/*
 * Draws a bitmap, or a rectangle of it, by plain copy, with one colour left out, or blended by its
 * alpha channel. DrawSubImage and DrawPiece choose the method from the mode; the first works at
 * the original size, the second can scale. The masked copy uses the plain copy to build its scaled
 * piece. When a needed GDI object cannot be created, the drawing is left out and nothing is
 * reported.
 */
#include "skin/painters/ZuImage.h"

#include <vector>

#include "platform/GdiGuards.h"

namespace {

BITMAP BitmapInfoOf(HBITMAP bitmap) {
    // Zeroed first, so a null bitmap measures 0 by 0.
    BITMAP bm{};
    if (bitmap) ::GetObjectW(bitmap, sizeof(bm), &bm);
    return bm;
}

BITMAPINFO TopDownInfo(int width, int height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, which lets BlendAlpha use y directly as a row
    // index.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

int ZuImage::Width() const { return BitmapInfoOf(bitmap).bmWidth; }
int ZuImage::Height() const { return BitmapInfoOf(bitmap).bmHeight; }

void ZuImage::DrawSubImage(HDC dc, int x, int y, int index) const {
    if (!bitmap) return;
    // Without a sub-image width the only valid index is -1, the whole bitmap.
    if (subWidth == 0 && index != -1) return;
    BITMAP bm = BitmapInfoOf(bitmap);
    int width = index == -1 ? bm.bmWidth : subWidth;
    int sx = index == -1 ? 0 : index * subWidth;
    if (mode == kModeAlpha) {
        BlendAlpha(dc, sx, 0, width, bm.bmHeight, x, y);
    } else if (mode == kModeMask) {
        CopyMasked(dc, sx, 0, width, bm.bmHeight, x, y, width, bm.bmHeight);
    } else {
        Copy(dc, sx, 0, width, bm.bmHeight, x, y, width, bm.bmHeight);
    }
}

void ZuImage::DrawPiece(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const {
    // Frame and bar skins pass computed sizes that may be zero or negative and rely on this test.
    if (!bitmap || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if (mode == kModeMask) {
        CopyMasked(dc, sx, sy, sw, sh, dx, dy, dw, dh);
    } else if (mode == kModeNone) {
        Copy(dc, sx, sy, sw, sh, dx, dy, dw, dh);
    }
}

void ZuImage::Copy(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    qor::MemoryDc source(dc);
    if (!source) return;
    qor::SelectGuard select(source.Get(), bitmap);
    if (sw == dw && sh == dh) {
        ::BitBlt(dc, dx, dy, dw, dh, source.Get(), sx, sy, SRCCOPY);
        return;
    }
    // COLORONCOLOR drops or repeats pixels without mixing them. CopyMasked depends on this, since
    // a mixed colour would no longer equal the mask colour.
    int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, dx, dy, dw, dh, source.Get(), sx, sy, sw, sh, SRCCOPY);
    ::SetStretchBltMode(dc, oldMode);
}

void ZuImage::CopyMasked(HDC dc, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) const {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    qor::MemoryDc colourDc(dc);
    qor::MemoryDc maskDc(dc);
    // Made from the target and not from colourDc, because a new memory DC holds a monochrome
    // bitmap and would yield another one.
    qor::UniqueBitmap colour(::CreateCompatibleBitmap(dc, dw, dh));
    qor::UniqueBitmap mask(::CreateBitmap(dw, dh, 1, 1, nullptr));
    if (!colourDc || !maskDc || !colour || !mask) return;
    // The guards are declared after the bitmaps so that they end first: GDI does not delete a
    // bitmap that is still selected into a DC.
    qor::SelectGuard selectColour(colourDc.Get(), colour.Get());
    qor::SelectGuard selectMask(maskDc.Get(), mask.Get());

    // The piece at the destination size, in the destination's format.
    Copy(colourDc.Get(), sx, sy, sw, sh, 0, 0, dw, dh);

    // Colour to monochrome: pixels equal to the background colour become 1.
    ::SetBkColor(colourDc.Get(), maskColour);
    ::BitBlt(maskDc.Get(), 0, 0, dw, dh, colourDc.Get(), 0, 0, SRCCOPY);

    // Masked pixels of the piece turn black (mask 1 -> background black, 0 -> text white).
    ::SetBkColor(colourDc.Get(), RGB(0, 0, 0));
    ::SetTextColor(colourDc.Get(), RGB(255, 255, 255));
    ::BitBlt(colourDc.Get(), 0, 0, dw, dh, maskDc.Get(), 0, 0, SRCAND);

    // Clear the destination where the piece is opaque, then paint the piece in.
    COLORREF oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
    // Mask bits of 0 expand to the text colour, black, and those of 1 to white. White keeps the
    // destination under masked pixels, and as these are black in the piece, SRCPAINT adds nothing
    // there.
    COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
    ::BitBlt(dc, dx, dy, dw, dh, maskDc.Get(), 0, 0, SRCAND);
    ::BitBlt(dc, dx, dy, dw, dh, colourDc.Get(), 0, 0, SRCPAINT);
    ::SetBkColor(dc, oldBk);
    ::SetTextColor(dc, oldText);
}

void ZuImage::BlendAlpha(HDC dc, int sx, int sy, int w, int h, int dx, int dy) const {
    BITMAP bm = BitmapInfoOf(bitmap);
    // Other depths carry no alpha byte, so nothing is drawn for them.
    if (bm.bmBitsPixel != 32 || w <= 0 || h <= 0) return;
    // Keep the piece inside the bitmap.
    if (sx < 0) {
        // With sx -4, w 20 and dx 100 the piece becomes sx 0, w 16 and dx 104. The sums use the
        // old sx, so it is reset last.
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (sx + w > bm.bmWidth) w = bm.bmWidth - sx;
    if (sy + h > bm.bmHeight) h = bm.bmHeight - sy;
    if (w <= 0 || h <= 0) return;

    // Source pixels, top-down BGRA with straight alpha. GetDIBits reads DIB sections and device
    // bitmaps alike.
    std::vector<BYTE> source(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4);
    // At 32 bits a row has no padding, which is why the buffer and the index below use the width
    // times 4.
    BITMAPINFO sourceInfo = TopDownInfo(bm.bmWidth, bm.bmHeight, 32);
    qor::MemoryDc screen(dc);
    if (!screen) return;
    if (::GetDIBits(screen.Get(), bitmap, 0, bm.bmHeight, source.data(), &sourceInfo, DIB_RGB_COLORS) == 0)
        return;

    // The destination area in a 24-bit buffer, blended there and copied back.
    BITMAPINFO destInfo = TopDownInfo(w, h, 24);
    void* bits = nullptr;
    qor::UniqueBitmap buffer(::CreateDIBSection(dc, &destInfo, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!buffer || !bits) return;
    qor::MemoryDc bufferDc(dc);
    if (!bufferDc) return;
    qor::SelectGuard select(bufferDc.Get(), buffer.Get());
    ::BitBlt(bufferDc.Get(), 0, 0, w, h, dc, dx, dy, SRCCOPY);
    ::GdiFlush();

    // DIB rows are padded to four bytes: 5 pixels need 15 bytes and take 16.
    const int destStride = ((w * 24 + 31) / 32) * 4;
    // The blit that filled the buffer may still be queued in GDI; the flush above completes it
    // before the memory is read directly.
    BYTE* dest = static_cast<BYTE*>(bits);
    for (int y = 0; y < h; ++y) {
        const BYTE* s = &source[(static_cast<size_t>(sy + y) * bm.bmWidth + sx) * 4];
        BYTE* d = dest + static_cast<size_t>(y) * destStride;
        for (int x = 0; x < w; ++x, s += 4, d += 3) {
            const unsigned a = s[3];
            // Alpha 128 with source 200 over 100 gives (200 * 128 + 100 * 127) / 255 = 150. Alpha
            // 0 keeps the destination and 255 replaces it.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((s[c] * a + d[c] * (255u - a)) / 255u);
        }
    }
    ::BitBlt(dc, dx, dy, w, h, bufferDc.Get(), 0, 0, SRCCOPY);
}
