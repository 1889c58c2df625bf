// An image drawn by a named skin ("img"), and the image button ("imgbtn") that picks the skin's
// sub-image from its state.
#pragma once
#include <string>

#include "skin/window/CZuWindow.h"

class CZuImageWnd : public CZuWindow {
public:
    const char* GetTagName() const override { return "img"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    const std::string& SkinName() const { return skinName_; }

protected:
    SIZE CalcSize(WPARAM wParam, SIZE size) override;
    void OnPaint(HDC dc) override;
    virtual int SkinState() const { return subImage_; }

    int subImage_ = -1;
    std::string skinName_;
};

class CZuImageBtnWnd : public CZuImageWnd {
public:
    const char* GetTagName() const override { return "imgbtn"; }
    bool RepaintsOnStateChange() override { return true; }

protected:
    int SkinState() const override;
};
