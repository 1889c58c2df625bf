/*
 * Turns the attributes of one style element into typed members that windows read later. Loading
 * walks the attributes in document order and offers each first to the base class, then to the
 * colour and number tables, then to the special cases. A rejected attribute does not stop the
 * walk, so one bad value leaves its member unchanged and the rest still load.
 */
#include "skin/ZuStyle.h"

#include <cstring>
#include <tinyxml.h>

#include "skin/ZuFontPool.h"

namespace {

constexpr UINT kCursorArrow = 32512;  // IDC_ARROW
constexpr UINT kCursorHand = 32649;   // IDC_HAND

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

bool ZuStyle::MatchesTag(const char* tag) const { return tag && Is(tag, GetTagName()); }

bool ZuStyle::LoadFromXml(const TiXmlElement* element) {
    if (!element) return false;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        ApplyAttribute(a->Name(), a->Value(), true);
    return true;
}

HRESULT ZuStyle::ApplyAttribute(const char* attr, const char* value, bool loading) {
    HRESULT base = CZuObject::ApplyAttribute(attr, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!attr) return E_FAIL;
    if (!value) value = "";

    struct ColourSlot {
        const char* attr;
        COLORREF ZuStyle::*member;
    };
    // Each row ties an attribute to a member pointer, so a further colour needs a row here and a
    // member, but no new branch.
    static const ColourSlot colours[] = {
        {"crbg", &ZuStyle::bgColour},
        {"crbghover", &ZuStyle::bgHoverColour},
        {"crtext", &ZuStyle::textColour},
        {"crhover", &ZuStyle::hoverColour},
        {"crdisabled", &ZuStyle::disabledColour},
    };
    for (const ColourSlot& slot : colours) {
        if (Is(attr, slot.attr)) {
            this->*slot.member = ZuRead::Colour(value);
            return 1;
        }
    }
    struct NumberSlot {
        const char* attr;
        int ZuStyle::*member;
    };
    static const NumberSlot numbers[] = {
        {"x-margin", &ZuStyle::xMargin},
        {"y-margin", &ZuStyle::yMargin},
        {"spacing", &ZuStyle::spacing},
        {"linespacing", &ZuStyle::lineSpacing},
    };
    for (const NumberSlot& slot : numbers) {
        if (Is(attr, slot.attr)) {
            this->*slot.member = ZuRead::Decimal(value);
            return 0;
        }
    }
    if (Is(attr, "margin")) {
        // Later attributes overwrite earlier ones: x-margin 3 followed by margin 8 gives 8 and 8,
        // while the reverse order gives 3 and 8.
        xMargin = yMargin = ZuRead::Decimal(value);
        return 0;
    }
    if (Is(attr, "name")) {
        name = value;
        return 0;
    }
    if (Is(attr, "skin")) {
        skin = value;
        return 0;
    }
    if (Is(attr, "textmode")) {
        textMode = ZuRead::Hex(value);
        return 0;
    }
    if (Is(attr, "font") || Is(attr, "hoverfont")) {
        // The number is hexadecimal and only its low 16 bits select the font, so 12345 asks for
        // 0x2345. The handle is fetched now and kept, not looked up again when drawing.
        HFONT f = ZuFontPool::Instance().GetFont(ZuRead::Hex(value) & 0xFFFF);
        (Is(attr, "font") ? font : hoverFont) = f;
        return 0;
    }
    if (Is(attr, "cursor")) {
        if (Is(value, "hand")) {
            cursor = kCursorHand;
        } else if (Is(value, "arrow")) {
            cursor = kCursorArrow;
        } else {
            return E_FAIL;
        }
        return 1;
    }
    return E_FAIL;
}
