/*
 * Fills the rectangle with the end colour, then paints a gradient band over its left or top part.
 * As the band ends in the fill colour, it runs into the rest without an edge.
 */
#include "skin/painters/CZuSkinGradation.h"

#include <cstring>

#include "platform/GdiGuards.h"
#include "skin/ZuPaint.h"

HRESULT CZuSkinGradation::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!name) return E_FAIL;
    if (!value) value = "";
    auto is = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    if (is(name, "from")) {
        from_ = ZuRead::Colour(value);
    } else if (is(name, "to")) {
        to_ = ZuRead::Colour(value);
    } else if (is(name, "direction")) {
        if (is(value, "horz"))
            vertical_ = false;
        else if (is(value, "vert"))
            vertical_ = true;
    } else if (is(name, "size")) {
        size_ = ZuRead::Decimal(value);
    } else {
        return E_FAIL;
    }
    return 0;
}

void CZuSkinGradation::Draw(HDC dc, const RECT& rect, int) {
    qor::FillSolid(dc, rect, to_);
    // An unset "from" is drawn as its bits read, white; only a missing "to" leaves no band.
    if (to_ == ZuRead::kNoColour) return;
    // The band may be longer than the rectangle: a size of 80 in a width of 50 computes the
    // gradient over 80 pixels, and the clip hides the last 30.
    qor::ClipGuard clip(dc, rect);
    RECT band = rect;
    if (vertical_) {
        if (size_ > 0) band.bottom = rect.top + size_;
    } else {
        // Zero or a negative size keeps the band as long as the rectangle.
        if (size_ >= 1) band.right = rect.left + size_;
    }
    ZuPaint::Gradient(dc, band, from_, to_, vertical_);
}
