// "imgframe": a nine-part frame cut from one bitmap around a stretchable middle row and column.
#pragma once
#include "skin/ZuValueRead.h"
#include "skin/painters/CZuImageSkin.h"

class CZuSkinImgFrame : public CZuSkinBase {
public:
    // Edges named by "part"; a corner is drawn when both its edges are.
    enum Edge : unsigned { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8, kAll = 15 };

    const char* GetTagName() const override { return "imgframe"; }
    // The image attributes first, then left, top, crbg and part.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override { return SIZE{0, 0}; }
    bool IgnoreState() override { return image_.Image().subWidth == 0; }

private:
    CZuImageSkin image_;
    int left_ = 0;
    int top_ = 0;
    COLORREF centre_ = ZuRead::kNoColour;
    unsigned part_ = kAll;
};
