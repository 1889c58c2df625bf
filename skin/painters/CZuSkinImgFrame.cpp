/*
 * Draws a frame by cutting one bitmap into corners and edges around a single middle column and
 * row, and fills the centre with a plain colour. The embedded image skin takes the bitmap
 * attributes and serves here only as their store; its own Draw is not used. The part setting
 * leaves out edges, so that several windows can form one frame together.
 */
#include "skin/painters/CZuSkinImgFrame.h"

#include <cstring>

#include "platform/GdiGuards.h"

HRESULT CZuSkinImgFrame::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    // The image skin is asked before the names below, so a name it accepts never reaches them.
    HRESULT inner = image_.ApplyAttribute(name, value, loading);
    if (SUCCEEDED(inner)) return inner;
    if (!name) return E_FAIL;
    if (!value) value = "";
    auto is = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    if (is(name, "left")) {
        left_ = ZuRead::Decimal(value);
    } else if (is(name, "top")) {
        top_ = ZuRead::Decimal(value);
    } else if (is(name, "crbg")) {
        centre_ = ZuRead::Colour(value);
    } else if (is(name, "part")) {
        static const struct {
            const char* word;
            unsigned edges;
        } kParts[] = {
            {"all", kAll},
            {"top", kTop | kLeft | kRight},
            {"middle", kLeft | kRight},
            {"bottom", kBottom | kLeft | kRight},
            {"left", kTop | kBottom | kLeft},
            {"center", kTop | kBottom},
            {"right", kTop | kBottom | kRight},
        };
        // An unknown word matches no row and keeps the current edges.
        for (const auto& p : kParts) {
            if (is(value, p.word)) part_ = p.edges;
        }
    } else {
        return E_FAIL;
    }
    return 0;
}

void CZuSkinImgFrame::Draw(HDC dc, const RECT& rect, int) {
    const ZuImage& image = image_.Image();
    if (!image.HasBitmap()) return;
    const int W = image.Width(), H = image.Height(), L = left_, T = top_;
    // The 1 is the middle column: with a width of 20 and left 8, column 8 is stretched and the
    // right part is columns 9 to 19, so 11 wide.
    const int R = W - L - 1;  // right column width
    const int B = H - T - 1;  // bottom row height
    const bool top = part_ & kTop, bottom = part_ & kBottom, left = part_ & kLeft, right = part_ & kRight;

    RECT inner = rect;
    // An edge that is left out takes no space, so the side pieces and the centre reach the
    // rectangle's border there.
    if (left) inner.left += L;
    if (top) inner.top += T;
    if (right) inner.right -= R;
    if (bottom) inner.bottom -= B;
    // In a rectangle smaller than the borders these go negative, and the stretched pieces are then
    // skipped.
    const int innerW = inner.right - inner.left, innerH = inner.bottom - inner.top;

    // Pieces with no area are skipped inside DrawPiece.
    if (top && left) image.DrawPiece(dc, 0, 0, L, T, rect.left, rect.top, L, T);
    if (top && right) image.DrawPiece(dc, L + 1, 0, R, T, inner.right, rect.top, R, T);
    if (bottom && left) image.DrawPiece(dc, 0, T + 1, L, B, rect.left, inner.bottom, L, B);
    if (bottom && right) image.DrawPiece(dc, L + 1, T + 1, R, B, inner.right, inner.bottom, R, B);
    if (top) image.DrawPiece(dc, L, 0, 1, T, inner.left, rect.top, innerW, T);
    if (left) image.DrawPiece(dc, 0, T, L, 1, rect.left, inner.top, L, innerH);
    if (bottom) image.DrawPiece(dc, L, T + 1, 1, B, inner.left, inner.bottom, innerW, B);
    if (right) image.DrawPiece(dc, L + 1, T, R, 1, inner.right, inner.top, R, innerH);

    qor::FillSolid(dc, inner, centre_);
}
