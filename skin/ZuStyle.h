// A style class: the look-and-feel settings that window objects share by naming the class.
#pragma once
#include <windows.h>

#include <string>

#include "skin/ZuObject.h"
#include "skin/ZuValueRead.h"

class ZuStyle : public CZuObject {
public:
    bool MatchesTag(const char* tag) const override;
    const char* GetTagName() const override { return "style"; }
    // Applies every attribute of the element in document order.
    bool LoadFromXml(const TiXmlElement* element) override;
    // 1 for the colours and "cursor", 0 for the other known names, E_FAIL for an unknown name or
    // a cursor other than "hand" and "arrow" (the member keeps its value).
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    COLORREF bgColour = ZuRead::kNoColour;       // "crbg"
    COLORREF bgHoverColour = ZuRead::kNoColour;  // "crbghover"
    COLORREF textColour = ZuRead::kNoColour;     // "crtext"
    COLORREF hoverColour = ZuRead::kNoColour;    // "crhover"
    COLORREF disabledColour = 0xCCCCCC;          // "crdisabled"
    UINT textMode = DT_SINGLELINE | DT_BOTTOM;   // "textmode", DrawText flags
    HFONT font = nullptr;                        // "font"; owned by the font pool
    HFONT hoverFont = nullptr;                   // "hoverfont"; owned by the font pool
    int xMargin = 0;                             // "x-margin", "margin"
    int yMargin = 0;                             // "y-margin", "margin"
    int spacing = 0;                             // "spacing"
    int lineSpacing = 20;                        // "linespacing"
    UINT cursor = 32512;                         // "cursor": IDC_ARROW or IDC_HAND
    std::string skin;                            // "skin"
    std::string name;                            // "name"
};
