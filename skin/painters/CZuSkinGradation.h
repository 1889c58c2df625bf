// "gradation": a colour fill with a gradient band along its left or top edge.
#pragma once
#include "skin/ZuValueRead.h"
#include "skin/painters/CZuSkinBase.h"

class CZuSkinGradation : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "gradation"; }
    // from, to, direction (horz or vert), size (band length; 0 = the whole rectangle).
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    // Without a "to" colour nothing is filled and there is no band; without "from" the band
    // starts from white.
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override { return SIZE{0, 0}; }
    bool IgnoreState() override { return true; }

private:
    COLORREF from_ = ZuRead::kNoColour;
    COLORREF to_ = ZuRead::kNoColour;
    bool vertical_ = false;
    int size_ = 0;
};
