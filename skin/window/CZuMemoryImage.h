// An image that the dialog's own code supplies at run time ("memimage"). "mempointer" names an
// image registered with RegisterMemoryImage; a layout can never make the toolkit read an
// arbitrary address.
#pragma once
#include "skin/window/CZuWindow.h"

namespace Gdiplus {
class Image;
}

// The image stays owned by the caller and must outlive its registration.
void RegisterMemoryImage(int id, Gdiplus::Image* image);
void UnregisterMemoryImage(int id);

class CZuMemoryImage : public CZuWindow {
public:
    const char* GetTagName() const override { return "memimage"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    int ImageId() const { return imageId_; }

protected:
    void OnPaint(HDC dc) override;

    int imageId_ = 0;
};
