/*
 * Draws a bar from one bitmap or from one image of a strip: two caps keep their width and the
 * single column between them is stretched. The state word is first turned into a strip index,
 * which shifts all three source pieces alike.
 */
#include "skin/painters/CZuSkinImgHorzExtend.h"

#include <cstring>

#include "skin/ZuValueRead.h"

HRESULT CZuSkinImgHorzExtend::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    HRESULT inner = image_.ApplyAttribute(name, value, loading);
    if (SUCCEEDED(inner)) return inner;
    if (name && std::strcmp(name, "left") == 0) {
        left_ = ZuRead::Decimal(value);
        return 0;
    }
    return E_FAIL;
}

void CZuSkinImgHorzExtend::Draw(HDC dc, const RECT& rect, int state) {
    const ZuImage& image = image_.Image();
    if (!image.HasBitmap()) return;
    const int index = SubImageForState(state);
    const int W = image.Width(), H = image.Height(), L = left_;
    RECT bar = rect;
    if (bar.right - bar.left < W) bar.right = bar.left + W;
    const int P = image.subWidth > 0 ? image.subWidth : W;
    const int shift = index == -1 ? 0 : index * image.subWidth;
    // For a strip image 20 wide with left 8, the right cap is 11 wide. In a bar of 100 the middle
    // gets 100 - 20 + 1 = 81, and 8 + 81 + 11 fills it exactly.
    const int capRight = P - L - 1;

    image.DrawPiece(dc, shift, 0, L, H, bar.left, bar.top, L, H);
    image.DrawPiece(dc, shift + L + 1, 0, capRight, H, bar.right - capRight, bar.top, capRight, H);
    image.DrawPiece(dc, shift + L, 0, 1, H, bar.left + L, bar.top, (bar.right - bar.left) - P + 1, H);
}
