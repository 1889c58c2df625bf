// A tab control ("tabctrl"): a strip of tab headers along its top or left edge, a frame under the
// page area, and the current page ("tab"). The dialog may refuse a change through
// ZN_TAB_CHANGING.
#pragma once
#include <string>

#include "skin/window/CZuContainerWnd.h"

class CZuTab : public CZuDialog {
public:
    const char* GetTagName() const override { return "tab"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    const std::wstring& Title() const { return title_; }
    bool HiddenFromStrip() const { return hideFromStrip_ != 0; }

private:
    std::wstring title_;
    int hideFromStrip_ = 0;
};

class CZuTabCtrl : public CZuContainerWnd {
public:
    ~CZuTabCtrl() override;
    const char* GetTagName() const override { return "tabctrl"; }
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    void ApplyCursor() override;
    void AttachHost(HWND host) override;
    ZuHandle HitTestPoint(int x, int y) override;
    bool PaintIntoRegion(HDC dc, HRGN clip) override;
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void ShowHostedWindows(bool show) override;
    CZuWindow* FindChildById(UINT commandId) override;
    void PlaceAllChildren() override {}
    void PlaceChild(CZuWindow*) override {}

    // Asks the dialog first; false when it refused or the index is out of range.
    bool SelectTab(int index);

    int PageCount() const { return static_cast<int>(children_.size()); }
    CZuTab* Page(int index) const;
    int CurrentTab() const { return current_; }
    int HoveredTab() const { return hovered_; }
    const RECT& PageRect() const { return pageRect_; }
    SIZE TabSize() const;
    // False for a page hidden from the strip or out of range.
    bool TabHeaderRect(int index, RECT& header) const;

protected:
    void OnPaint(HDC dc) override;

private:
    bool IsVisibleTab(int index) const;
    int TabAt(POINT pt) const;
    void RepaintTab(int index);
    // Every page, hidden ones too, fills the page rectangle.
    void PlacePage(CZuTab* page);

    int hovered_ = -1;
    int current_ = 0;
    int tabSpacing_ = 0;
    int tabPos_ = 0;
    int framePos_ = 0;
    int tabWidth_ = 0;
    int tabHeight_ = 0;
    std::string tabSkin_;
    std::string frameSkin_;
    std::string iconSkin_;
    std::string splitterSkin_;
    RECT pageRect_ = {0, 0, 0, 0};
    int iconX_ = 0;
    int iconY_ = 0;
    int textX_ = 0;
    int textY_ = 0;
    int tabAlign_ = 0;  // 0 top, 1 left
    COLORREF tabText_ = ZuRead::kNoColour;
    HFONT currentFont_ = nullptr;
};
