// "imghorzex": a horizontal bar of a left cap, a stretched middle column and a right cap.
#pragma once
#include "skin/painters/CZuImageSkin.h"

class CZuSkinImgHorzExtend : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "imghorzex"; }
    // The image attributes first, then left.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    // Top-aligned at the bitmap's height; never narrower than the bitmap.
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override { return SIZE{0, image_.Image().Height()}; }
    bool IgnoreState() override { return image_.Image().subWidth == 0; }

private:
    CZuImageSkin image_;
    int left_ = 0;
};
