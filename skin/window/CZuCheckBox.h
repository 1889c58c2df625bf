// Check box ("check") and radio box ("radio"): a glyph at the left edge, drawn with visual styles
// when the visual-style library is already in the process, else classically, and the inner text
// beside it.
#pragma once
#include <string>

#include "skin/ZuTheme.h"
#include "skin/window/CZuWindow.h"

class CZuCheckBox : public CZuWindow {
public:
    const char* GetTagName() const override { return "check"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    bool RepaintsOnStateChange() override { return true; }
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    bool IsChecked() const { return HasState(ZU_STATE_CHECKED); }
    int CheckValue() const { return checkValue_; }

protected:
    struct Glyph {
        int part;        // visual-style part: 3 check box, 2 radio button
        UINT classic;    // DrawFrameControl glyph bits
        int textOffset;  // where the text starts, from the left edge
    };
    virtual Glyph GlyphKind() const { return Glyph{3, DFCS_BUTTONCHECK, 17}; }
    virtual RECT BoxRect() const;
    virtual void OnClick();

    void OnPaint(HDC dc) override;
    SIZE CalcSize(WPARAM wParam, SIZE size) override;
    int ThemeStateId() const;
    UINT ClassicState() const;

    ZuTheme::UniqueTheme theme_;  // kept from the first paint that got one until destruction
    int checkValue_ = 0;
};

class CZuRadioBox : public CZuCheckBox {
public:
    ~CZuRadioBox() override;
    const char* GetTagName() const override { return "radio"; }
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    const std::string& Group() const { return group_; }

protected:
    Glyph GlyphKind() const override { return Glyph{2, DFCS_BUTTONRADIO, 14}; }
    RECT BoxRect() const override;
    void OnClick() override;
    SIZE CalcSize(WPARAM wParam, SIZE size) override;

    std::string group_;
    std::string joinedGroup_;  // the group whose list holds this box
    bool joined_ = false;
};
