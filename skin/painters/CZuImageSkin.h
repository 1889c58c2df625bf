// "imglst": one bitmap, or one of its side-by-side sub-images picked by the state.
#pragma once
#include "skin/painters/CZuSkinBase.h"
#include "skin/painters/ZuImage.h"

class CZuImageSkin : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "imglst"; }
    // src (loads the bitmap at once), mode, maskcolor, subwidth, stretch-x, stretch-y.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    // The state is the sub-image index; drawn at the rectangle's top-left corner at its own size,
    // or stretched to stretch-x by stretch-y when both are set.
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override;
    bool IgnoreState() override { return image_.subWidth == 0; }

    const ZuImage& Image() const { return image_; }

private:
    ZuImage image_;
    int stretchX_ = 0;
    int stretchY_ = 0;
};
