/*
 * Draws a named skin into the window's rectangle and takes its size from that skin. The plain
 * image draws a fixed sub-image, while the button overrides SkinState to choose one from its state
 * bits.
 */
#include "skin/window/CZuImageWnd.h"

#include <cstring>

HRESULT CZuImageWnd::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "skin") == 0) {
        skinName_ = value ? value : "";
        return S_OK;
    }
    if (std::strcmp(name, "sub") == 0) {
        subImage_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

SIZE CZuImageWnd::CalcSize(WPARAM wParam, SIZE size) {
    SIZE answer = CZuWindow::CalcSize(wParam, size);
    // A zero side counts as unknown and keeps the base answer: a skin of 0 x 24 sets the height
    // only.
    const SIZE natural = ZuLook::SkinSize(skinName_);
    if (natural.cx) answer.cx = natural.cx;
    if (natural.cy) answer.cy = natural.cy;
    return answer;
}

void CZuImageWnd::OnPaint(HDC dc) { ZuLook::DrawSkin(skinName_, dc, rect_, SkinState()); }

int CZuImageBtnWnd::SkinState() const {
    // Its own bits, as the check box: a disabled container does not grey out the picture.
    return CZuSkinBase::SubImageForState(static_cast<int>(State()));
}
