#include "skin/window/CZuIconWnd.h"

#include <cstring>

CZuIconWnd::~CZuIconWnd() { FreeIcon(); }

bool CZuIconWnd::LoadFromXml(const TiXmlElement* element) {
    if (!CZuWindow::LoadFromXml(element)) return false;
    ReloadIcon();
    return true;
}

HRESULT CZuIconWnd::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "src") == 0) iconId_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "oem") == 0) systemIcon_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "size") == 0) size_ = ZuRead::Decimal(value);
    else return E_FAIL;
    return S_OK;
}

void CZuIconWnd::FreeIcon() {
    if (icon_ && ownsIcon_) ::DestroyIcon(icon_);
    icon_ = nullptr;
    ownsIcon_ = false;
}

void CZuIconWnd::ReloadIcon() {
    FreeIcon();
    if (iconId_ > 0 && iconId_ <= 0xFFFF) {
        if (systemIcon_) {
            icon_ = ::LoadIconW(nullptr, MAKEINTRESOURCEW(iconId_));
        } else {
            icon_ = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId_), IMAGE_ICON,
                                                    size_, size_, LR_DEFAULTCOLOR));
            ownsIcon_ = icon_ != nullptr;
        }
    }
    loadedId_ = iconId_;
}

void CZuIconWnd::OnPaint(HDC dc) {
    if (iconId_ != loadedId_) ReloadIcon();
    if (!icon_) return;
    ::DrawIconEx(dc, rect_.left, rect_.top, icon_, rect_.right - rect_.left, rect_.bottom - rect_.top, 0, nullptr,
                 DI_NORMAL);
}
