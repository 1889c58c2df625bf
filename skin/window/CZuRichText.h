// A block of marked-up text ("richtext"): b, i, u, c (colour), br and a (links), wrapped between
// any two characters at the control's width. Links hover and click.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin/window/CZuWindow.h"

class TiXmlElement;

class CZuRichText : public CZuWindow {
public:
    struct Link {
        std::wstring text;
        RECT rect;
        uint32_t id;
    };

    CZuRichText();
    ~CZuRichText() override;
    const char* GetTagName() const override { return "richtext"; }
    bool LoadFromXml(const TiXmlElement* element) override;
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;
    bool HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void ApplyCursor() override;

    // Replaces the markup with a copy of `element`; the links are laid out again at the next paint.
    void SetContent(const TiXmlElement* element);
    const TiXmlElement* Content() const { return content_.get(); }
    const std::vector<Link>& Links() const { return links_; }
    // Where the last paint drew each run of text other than the links, for checks of the layout.
    const std::vector<RECT>& TextRects() const { return textRects_; }
    int HoveredLink() const { return hovered_; }

protected:
    void OnPaint(HDC dc) override;

private:
    struct Pass;
    void ClearLinks();
    void LayoutElement(Pass& pass, const TiXmlElement* element, unsigned fontBits);
    void LayoutText(Pass& pass, const std::wstring& text);
    void LayoutLink(Pass& pass, const TiXmlElement* element);
    void NewLine(Pass& pass) const;
    void DrawLinks(HDC dc);
    void RepaintLink(int index);

    std::unique_ptr<TiXmlElement> content_;
    uint16_t defaultFont_ = 0;
    ZuLook::Look linkLook_;
    int linksLaidOut_ = 0;
    int hovered_ = -1;
    int pressed_ = -1;
    std::vector<Link> links_;
    std::vector<RECT> textRects_;
};

// Gives a rich-text item new markup (UTF-8, the content of a "richtext" element). Fails and keeps
// the old content when the item is not rich text or the markup is not well-formed, including a
// bare "&" or "<" that the XML reader would otherwise let through as text.
bool SetRichTextOf(CZuWindow* item, const std::string& markup);
// The well-formedness check on "&" and "<" that SetRichTextOf applies before parsing.
bool RichTextMarkupIsStrict(const std::string& markup);
