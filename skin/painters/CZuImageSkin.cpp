/*
 * Collects bitmap settings from attributes into a ZuImage and draws either the whole bitmap or the
 * sub-image the state selects. Without a full stretch size the work goes to DrawSubImage; with
 * one, the source rectangle is worked out here and passed to DrawPiece. Other skins embed this
 * class to reuse its attributes and its image.
 */
#include "skin/painters/CZuImageSkin.h"

#include <cstring>

#include "skin/ZuBmpPool.h"
#include "skin/ZuValueRead.h"

HRESULT CZuImageSkin::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!name) return E_FAIL;
    if (!value) value = "";
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("src")) {
        image_.bitmap = ZuBmpPool::GetBitmap(ZuRead::Decimal(value));
    } else if (is("mode")) {
        if (std::strcmp(value, "none") == 0)
            image_.mode = ZuImage::kModeNone;
        else if (std::strcmp(value, "mask") == 0)
            image_.mode = ZuImage::kModeMask;
        else if (std::strcmp(value, "alpha") == 0)
            image_.mode = ZuImage::kModeAlpha;
    } else if (is("maskcolor")) {
        image_.maskColour = ZuRead::Colour(value);
    } else if (is("subwidth")) {
        image_.subWidth = ZuRead::Decimal(value);
    } else if (is("stretch-x")) {
        stretchX_ = ZuRead::Decimal(value);
    } else if (is("stretch-y")) {
        stretchY_ = ZuRead::Decimal(value);
    } else {
        return E_FAIL;
    }
    return 0;
}

void CZuImageSkin::Draw(HDC dc, const RECT& rect, int state) {
    if (!image_.HasBitmap()) return;
    // Both stretch values are needed; one alone is ignored, here and in GetSkinSize.
    if (stretchX_ == 0 || stretchY_ == 0) {
        image_.DrawSubImage(dc, rect.left, rect.top, state);
        return;
    }
    int sx = 0;
    int sw = image_.Width();
    if (state != -1) {
        // With a sub-image width of 16, state 2 reads columns 32 to 47. A width of 0 gives an
        // empty source, which DrawPiece skips.
        sx = state * image_.subWidth;
        sw = image_.subWidth;
    }
    image_.DrawPiece(dc, sx, 0, sw, image_.Height(), rect.left, rect.top, stretchX_, stretchY_);
}

SIZE CZuImageSkin::GetSkinSize() {
    if (stretchX_ != 0 && stretchY_ != 0) return SIZE{stretchX_, stretchY_};
    if (!image_.HasBitmap()) return SIZE{image_.subWidth, 0};
    return SIZE{image_.subWidth ? image_.subWidth : image_.Width(), image_.Height()};
}
