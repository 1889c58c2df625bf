/*
 * Loads an icon by numeric id from the system or from the program's resources and draws it
 * stretched to the window's rectangle. The load happens once the attributes are read, and again at
 * paint time when the id has changed since.
 */
#include "skin/window/CZuIconWnd.h"

#include <cstring>

bool CZuIconWnd::LoadFromXml(const TiXmlElement* element) {
    if (!CZuWindow::LoadFromXml(element)) return false;
    ReloadIcon();
    return true;
}

HRESULT CZuIconWnd::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "src") == 0)
        iconId_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "oem") == 0)
        fromSystem_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "size") == 0)
        size_ = ZuRead::Decimal(value);
    else
        return E_FAIL;
    return S_OK;
}

void CZuIconWnd::ReloadIcon() {
    ownIcon_.Reset();
    systemIcon_.Reset();
    // A resource id must fit in 16 bits, so the initial -1 and anything above 0xFFFF leave the
    // window without an icon.
    if (iconId_ > 0 && iconId_ <= 0xFFFF) {
        if (fromSystem_) {
            systemIcon_.Reset(::LoadIconW(nullptr, MAKEINTRESOURCEW(iconId_)));
        } else {
            ownIcon_.Reset(
                static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId_),
                                                IMAGE_ICON, size_, size_, LR_DEFAULTCOLOR)));
        }
    }
    // Recorded even when loading failed, so that a missing icon is not looked up again on each
    // paint.
    loadedId_ = iconId_;
}

void CZuIconWnd::OnPaint(HDC dc) {
    if (iconId_ != loadedId_) ReloadIcon();
    HICON icon = Icon();
    if (!icon) return;
    ::DrawIconEx(dc, rect_.left, rect_.top, icon, rect_.right - rect_.left, rect_.bottom - rect_.top, 0,
                 nullptr, DI_NORMAL);
}
