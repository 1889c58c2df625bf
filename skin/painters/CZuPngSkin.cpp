/*
 * Reads an image number and an optional sub-image width, then fetches the image from the pool once
 * the attributes are in. Drawing and measuring both use that borrowed pointer and do nothing, or
 * report zero, while it is null.
 */
#include "skin/painters/CZuPngSkin.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "skin/ZuPngPool.h"
#include "skin/ZuValueRead.h"

bool CZuPngSkin::LoadFromXml(const TiXmlElement* element) {
    bool ok = CZuSkinBase::LoadFromXml(element);
    // ApplyAttribute only records the number, so a src applied outside this method does not change
    // the image being drawn.
    if (src_ != 0) image_ = ZuPngPool::GetImage(src_);
    return ok;
}

HRESULT CZuPngSkin::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!name) return E_FAIL;
    if (std::strcmp(name, "src") == 0) {
        src_ = ZuRead::Decimal(value);
    } else if (std::strcmp(name, "subwidth") == 0) {
        subWidth_ = ZuRead::Decimal(value);
    } else {
        return E_FAIL;
    }
    return 0;
}

void CZuPngSkin::Draw(HDC dc, const RECT& rect, int state) {
    if (!image_) return;
    const int width = static_cast<int>(image_->GetWidth());
    const int height = static_cast<int>(image_->GetHeight());
    // GDI+ reports zero dimensions for an image it could not read.
    if (width <= 0 || height <= 0) return;
    Gdiplus::Graphics graphics(dc);
    // Source and destination rectangles in pixels, so the file's resolution never scales it.
    const int sx = subWidth_ ? state * subWidth_ : 0;
    // With a sub-image width of 24, state 2 copies the 24 columns that start at 48.
    const int sw = subWidth_ ? subWidth_ : width;
    graphics.DrawImage(image_, Gdiplus::Rect(rect.left, rect.top, sw, height), sx, 0, sw, height,
                       Gdiplus::UnitPixel);
}

SIZE CZuPngSkin::GetSkinSize() {
    if (!image_) return SIZE{0, 0};
    const LONG width = static_cast<LONG>(image_->GetWidth());
    const LONG height = static_cast<LONG>(image_->GetHeight());
    if (width <= 0 || height <= 0) return SIZE{0, 0};
    return SIZE{subWidth_ ? subWidth_ : width, height};
}
