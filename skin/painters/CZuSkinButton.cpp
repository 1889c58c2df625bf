/*
 * Paints a button from eight colours, each set by its own attribute. Drawing works from back to
 * front: the background fills the rectangle, a gradient chosen by state covers the inner face, and
 * the outline goes on last.
 */
#include "skin/painters/CZuSkinButton.h"

#include <cstring>

#include "platform/GdiGuards.h"
#include "skin/ZuPaint.h"
#include "skin/ZuValueRead.h"

HRESULT CZuSkinButton::ApplyAttribute(const char* name, const char* value, bool loading) {
    HRESULT base = CZuSkinBase::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!name) return E_FAIL;
    struct Slot {
        const char* name;
        COLORREF CZuSkinButton::*member;
    };
    static const Slot kSlots[] = {
        {"bg", &CZuSkinButton::bg_},
        {"border", &CZuSkinButton::border_},
        {"bgup", &CZuSkinButton::up_},
        {"bgdown", &CZuSkinButton::down_},
        {"bguphover", &CZuSkinButton::upHover_},
        {"bgdownhover", &CZuSkinButton::downHover_},
        {"bguppush", &CZuSkinButton::upPush_},
        {"bgdownpush", &CZuSkinButton::downPush_},
    };
    for (const Slot& slot : kSlots) {
        if (std::strcmp(name, slot.name) == 0) {
            this->*slot.member = ZuRead::Colour(value ? value : "");
            return 1;
        }
    }
    return E_FAIL;
}

void CZuSkinButton::Draw(HDC dc, const RECT& rect, int state) {
    qor::FillSolid(dc, rect, bg_);
    // A disabled button gets no face and shows the flat background inside its outline.
    if (!(state & ZU_STATE_DISABLED)) {
        // Two pixels of background stay visible on each side: a 100 by 30 button has a 96 by 26
        // face.
        RECT face{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
        // Pushed is tested before hover because both bits can be set together, and the pushed
        // colours must then win.
        if (state & ZU_STATE_PUSHED) {
            ZuPaint::Gradient(dc, face, upPush_, downPush_, true);
        } else if (state & ZU_STATE_HOVER) {
            ZuPaint::Gradient(dc, face, upHover_, downHover_, true);
        } else {
            ZuPaint::Gradient(dc, face, up_, down_, true);
        }
    }
    ZuPaint::Outline(dc, rect, border_);
}
