// An icon ("icon") from the program's resources or the system's, always size x size pixels.
#pragma once
#include "platform/GdiGuards.h"
#include "skin/window/CZuWindow.h"

class CZuIconWnd : public CZuWindow {
public:
    const char* GetTagName() const override { return "icon"; }
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    HICON Icon() const { return ownIcon_ ? ownIcon_.Get() : systemIcon_.Get(); }
    int IconSize() const { return size_; }

protected:
    SIZE CalcSize(WPARAM, SIZE) override { return SIZE{size_, size_}; }
    void OnPaint(HDC dc) override;
    void ReloadIcon();

    // One of the two at most: the program's own icon, or the system's, which is shared.
    qor::UniqueIcon ownIcon_;
    qor::SharedIcon systemIcon_;
    int iconId_ = -1;
    int loadedId_ = -1;
    int size_ = 16;
    int fromSystem_ = 0;  // "oem"
};
