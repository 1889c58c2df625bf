// A straight line ("hr") from the rectangle's top-left to its bottom-right corner, in the
// window's background colour.
#pragma once
#include "skin/window/CZuWindow.h"

class CZuLine : public CZuWindow {
public:
    const char* GetTagName() const override { return "hr"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    int PenStyle() const { return penStyle_; }
    int PenWidth() const { return penWidth_; }

protected:
    void OnPaint(HDC dc) override;

    int penStyle_ = PS_SOLID;
    int penWidth_ = 1;
};
