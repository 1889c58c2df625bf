// An icon ("icon") from the program's resources or the system's, always size x size pixels.
#pragma once
#include "skin/window/CZuWindow.h"

class CZuIconWnd : public CZuWindow {
public:
    ~CZuIconWnd() override;
    const char* GetTagName() const override { return "icon"; }
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    HICON Icon() const { return icon_; }
    int IconSize() const { return size_; }

protected:
    SIZE CalcSize(WPARAM, SIZE) override { return SIZE{size_, size_}; }
    void OnPaint(HDC dc) override;
    void ReloadIcon();
    void FreeIcon();

    HICON icon_ = nullptr;
    bool ownsIcon_ = false;  // system icons are shared and must not be destroyed
    int iconId_ = -1;
    int loadedId_ = -1;
    int size_ = 16;
    int systemIcon_ = 0;
};
