/*
 * Keeps a table from numeric ids to images owned by the caller and draws the one whose id the
 * window carries. The lookup is made on each paint, so an image may be registered after the layout
 * is loaded.
 */
#include "skin/window/CZuMemoryImage.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <map>

namespace {

std::map<int, Gdiplus::Image*>& Images() {
    static std::map<int, Gdiplus::Image*> images;  // dialog thread only
    return images;
}

}  // namespace

void RegisterMemoryImage(int id, Gdiplus::Image* image) {
    // A null image removes the entry, so an id found in the table has a non-null image.
    // Registering an id again replaces its image.
    if (image)
        Images()[id] = image;
    else
        Images().erase(id);
}

void UnregisterMemoryImage(int id) { Images().erase(id); }

HRESULT CZuMemoryImage::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "mempointer") == 0) {
        imageId_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

void CZuMemoryImage::OnPaint(HDC dc) {
    const auto it = Images().find(imageId_);
    if (it == Images().end()) return;
    Gdiplus::Image* image = it->second;
    Gdiplus::Graphics graphics(dc);
    const Gdiplus::Rect dest(rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top);
    // The whole image is stretched to the rectangle without keeping its proportions.
    graphics.DrawImage(image, dest, 0, 0, static_cast<INT>(image->GetWidth()),
                       static_cast<INT>(image->GetHeight()), Gdiplus::UnitPixel);
}
