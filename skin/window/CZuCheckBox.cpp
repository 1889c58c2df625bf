/*
 * Check and radio boxes keep their mark in the checked state bit, which a button release changes
 * through the virtual OnClick. Painting draws the glyph from the state bits, then lets the base
 * class draw the text beside it. Radio boxes also join a named list in the shared window registry,
 * through which a click unchecks the others in the group.
 */
#include "skin/window/CZuCheckBox.h"

#include <algorithm>
#include <cstring>

HRESULT CZuCheckBox::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    // The base class goes first; only names it rejects are tried here.
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "check") == 0) {
        // Kept as written (CheckValue); it does not check the box: the checked state bit does.
        checkValue_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

bool CZuCheckBox::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_LBUTTONUP) return CZuWindow::HandleMessage(hwnd, message, wParam, lParam, result);
    result = 0;
    OnClick();
    SetHandled();
    return true;
}

void CZuCheckBox::OnClick() { SetState(ZU_STATE_CHECKED, !IsChecked()); }

RECT CZuCheckBox::BoxRect() const { return RECT{rect_.left, rect_.top, rect_.left + 13, rect_.bottom}; }

// States 1 to 4 are unchecked and 5 to 8 checked, in the order normal, hover, pushed, disabled. A
// checked box both pushed and hovered gives 5 + 2 = 7, since pushed is tested before hover.
int CZuCheckBox::ThemeStateId() const {
    const int base = IsChecked() ? 5 : 1;
    if (HasState(ZU_STATE_DISABLED)) return base + 3;
    if (HasState(ZU_STATE_PUSHED)) return base + 2;
    if (HasState(ZU_STATE_HOVER)) return base + 1;
    return base;
}

UINT CZuCheckBox::ClassicState() const {
    // Unlike the theme state, these flags combine, so hover and pushed can both be set.
    UINT state = GlyphKind().classic | DFCS_TRANSPARENT;
    if (HasState(ZU_STATE_DISABLED)) state |= DFCS_INACTIVE;
    if (HasState(ZU_STATE_HOVER)) state |= DFCS_HOT;
    if (HasState(ZU_STATE_PUSHED)) state |= DFCS_PUSHED;
    if (IsChecked()) state |= DFCS_CHECKED;
    return state;
}

void CZuCheckBox::OnPaint(HDC dc) {
    RECT box = BoxRect();
    const ZuTheme::Api api = ZuTheme::Loaded();
    if (!theme_ && api.CanDraw()) theme_.Reset(api.openThemeData(nullptr, L"BUTTON"));
    if (theme_ && api.CanDraw())
        api.drawThemeBackground(theme_.Get(), dc, GlyphKind().part, ThemeStateId(), &box, nullptr);
    else
        ::DrawFrameControl(dc, &box, DFC_BUTTON, ClassicState());

    const ZuLook::Look look = Style();
    textFormat_ = (look.textMode & ~static_cast<UINT>(DT_BOTTOM)) | DT_VCENTER;
    const int offset = GlyphKind().textOffset;
    // The base class draws the text inside rect_, so the left edge moves only for that call;
    // without the restore, the text would creep right with each paint.
    rect_.left += offset;
    CZuWindow::OnPaint(dc);
    rect_.left -= offset;
}

SIZE CZuCheckBox::CalcSize(WPARAM wParam, SIZE size) {
    SIZE answer = CZuWindow::CalcSize(wParam, size);
    answer.cx += 17;
    answer.cy = std::max<LONG>(answer.cy, 13);
    return answer;
}

CZuRadioBox::~CZuRadioBox() {
    // The registry holds a pointer to this box, so it must be removed before the box goes.
    if (joined_) ZuWindowRegistry::Instance().RemoveRadio(joinedGroup_, this);
}

bool CZuRadioBox::LoadFromXml(const TiXmlElement* element) {
    if (!CZuCheckBox::LoadFromXml(element)) return false;
    // On a reload the box leaves its old list first, so it is not listed twice.
    if (joined_) ZuWindowRegistry::Instance().RemoveRadio(joinedGroup_, this);
    ZuWindowRegistry::Instance().AddRadio(group_, this);
    // Kept apart from group_, which a later attribute change can alter without moving the box to
    // another list.
    joinedGroup_ = group_;
    joined_ = true;
    return true;
}

HRESULT CZuRadioBox::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuCheckBox::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "group") == 0) {
        group_ = value ? value : "";
        return S_OK;
    }
    return E_FAIL;
}

RECT CZuRadioBox::BoxRect() const {
    // Centres the 12-pixel glyph: in a box 20 high it starts 4 pixels down.
    const LONG top = rect_.top + (rect_.bottom - rect_.top - 12) / 2;
    return RECT{rect_.left, top, rect_.left + 12, top + 12};
}

void CZuRadioBox::OnClick() {
    // A click on a checked radio box leaves it checked; only a click on another in the group
    // clears it.
    SetState(ZU_STATE_CHECKED, true);
    ZuWindowRegistry::Instance().ForEachRadio(joined_ ? joinedGroup_ : group_, [this](CZuRadioBox* other) {
        if (other == this || !other->IsChecked()) return;
        other->SetState(ZU_STATE_CHECKED, false);
        other->RequestRepaint();
    });
}

SIZE CZuRadioBox::CalcSize(WPARAM wParam, SIZE size) {
    // Skips the check box's version, which would add its own 17 pixels to the 14 here.
    SIZE answer = CZuWindow::CalcSize(wParam, size);
    answer.cx += 14;
    answer.cy = std::max<LONG>(answer.cy, 12);
    return answer;
}
