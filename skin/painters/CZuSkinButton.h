// "button": a painted push button: background, a vertical gradient face by state, an outline.
#pragma once
#include "skin/painters/CZuSkinBase.h"

class CZuSkinButton : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "button"; }
    // bg, border, bgup, bgdown, bguphover, bgdownhover, bguppush, bgdownpush.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override { return SIZE{0, 0}; }
    bool IgnoreState() override { return false; }

private:
    COLORREF bg_ = 0xEEEEEE;
    COLORREF border_ = 0x707070;
    COLORREF up_ = 0xEEEEEE;
    COLORREF upHover_ = 0xEEEEEE;
    COLORREF upPush_ = 0xCECECE;
    COLORREF down_ = 0xD6D6D6;
    COLORREF downHover_ = 0xE0E0E0;
    COLORREF downPush_ = 0xC0C0C0;
};
