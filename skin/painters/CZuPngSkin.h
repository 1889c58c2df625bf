// "png": a PNG image from ZuPngPool drawn at its own size with its own transparency.
#pragma once
#include "skin/painters/CZuSkinBase.h"

namespace Gdiplus {
class Image;
}

class CZuPngSkin : public CZuSkinBase {
public:
    const char* GetTagName() const override { return "png"; }
    // The attributes first, then the image is fetched, so src may come in any order.
    bool LoadFromXml(const TiXmlElement* element) override;
    // src, subwidth.
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    // With a sub-image width the state is the sub-image index.
    void Draw(HDC dc, const RECT& rect, int state) override;
    SIZE GetSkinSize() override;
    bool IgnoreState() override { return subWidth_ == 0; }

private:
    int src_ = 0;
    int subWidth_ = 0;
    Gdiplus::Image* image_ = nullptr;  // owned by ZuPngPool
};
