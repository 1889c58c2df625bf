// "imghorzex": a horizontal bar of a left cap, a stretched middle column and a right cap.
#pragma once
#include "skin/CZuImageSkin.h"

class CZuSkinImgHorzExtend : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "imghorzex"; }
    // The image attributes first, then left.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    // Top-aligned at the bitmap's height; never narrower than the bitmap.
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override { return SIZE{0, image_.Image().Height()}; }
    bool IgnoreState() override { return image_.Image().subWidth == 0; }

    // Sub-image for a state: disabled 3, pushed 2, hover 1, else 0; -1 stays -1.
    static int SubImageForState(int state);

private:
    CZuImageSkin image_;
    int left_ = 0;
};
