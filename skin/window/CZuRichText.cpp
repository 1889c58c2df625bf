/*
 * Lays out and draws a small tree of markup, and turns its links into rectangles that can be
 * hovered and clicked. The control owns a copy of the XML, which LayoutElement walks on each paint
 * while a Pass carries the pen from run to run. Plain text is drawn during the walk; links are
 * collected into links_ by the first paint after ClearLinks and drawn afterwards by DrawLinks.
 * Mouse messages work on those stored rectangles, so whatever moves or replaces the content has to
 * go through ClearLinks.
 */
#include "skin/window/CZuRichText.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "platform/GdiGuards.h"
#include "platform/TextConvert.h"
#include "skin/window/ZuNotify.h"

namespace {

// Ignores case, so "<B>" and "<b>" are the same tag.
bool NameIs(const TiXmlElement* e, const char* name) {
    const char* value = e->Value();
    return value && _stricmp(value, name) == 0;
}

// Never answers null: no element, or a clone that is not an element, becomes an element with an
// empty name and no children. The caller owns the result.
std::unique_ptr<TiXmlElement> CopyOf(const TiXmlElement* element) {
    if (!element) return std::make_unique<TiXmlElement>("");
    TiXmlNode* copy = element->Clone();
    TiXmlElement* asElement = copy ? copy->ToElement() : nullptr;
    if (!asElement) {
        delete copy;
        return std::make_unique<TiXmlElement>("");
    }
    return std::unique_ptr<TiXmlElement>(asElement);
}

// The test against 0x80 comes first because isalnum accepts only values in the unsigned char
// range; it also keeps scripts such as Chinese breakable between any two characters.
bool IsWordCharacter(wchar_t c) { return c < 0x80 && std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// One run of the layout: where the pen is, and whether anything is drawn.
struct CZuRichText::Pass {
    HDC dc;
    // A measuring pass moves the pen exactly as a drawing pass does, but draws and records
    // nothing.
    bool measuring;
    POINT pen;
    int lineLeft;
    int lineRight;  // the window's right side minus the x-margin
    // Added after the end of each text run and each link.
    int spacing;
    int lineSpacing;
};

CZuRichText::CZuRichText() : content_(std::make_unique<TiXmlElement>("")) {}

CZuRichText::~CZuRichText() = default;

bool CZuRichText::LoadFromXml(const TiXmlElement* element) {
    if (!CZuWindow::LoadFromXml(element)) return false;
    SetContent(element);
    return true;
}

void CZuRichText::SetContent(const TiXmlElement* element) {
    ClearLinks();
    content_ = CopyOf(element);
}

// hovered_ and pressed_ are indexes into links_, so they must be reset with it; a stale index
// would read past the end. Clearing linksLaidOut_ makes the next paint collect the links again.
void CZuRichText::ClearLinks() {
    links_.clear();
    hovered_ = -1;
    pressed_ = -1;
    linksLaidOut_ = 0;
}

HRESULT CZuRichText::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "defaultfont") == 0) {
        // The value is read as hex and cut to 16 bits. Its low three bits are the style bits that
        // LayoutElement adds.
        defaultFont_ = static_cast<uint16_t>(ZuRead::Hex(value));
        return S_OK;
    }
    if (std::strcmp(name, "linkclass") == 0) {
        linkLook_ = ZuLook::LookOf(value ? value : "");
        return S_OK;
    }
    return E_FAIL;
}

void CZuRichText::ApplyCursor() { ::SetCursor(::LoadCursorW(nullptr, hovered_ >= 0 ? IDC_HAND : IDC_ARROW)); }

void CZuRichText::NewLine(Pass& pass) const {
    pass.pen.x = pass.lineLeft;
    pass.pen.y += pass.lineSpacing;
}

void CZuRichText::OnPaint(HDC dc) {
    const ZuLook::Look look = Style();
    qor::SelectGuard font(dc, ZuLook::FontById(defaultFont_));
    RECT content = rect_;
    ::InflateRect(&content, -look.xMargin, -look.yMargin);
    qor::SavedDc saved(dc);
    ::IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);

    Pass pass = {dc,           false,           {content.left, content.top}, content.left, content.right,
                 look.spacing, look.lineSpacing};
    // Rebuilt by each paint, while links_ is kept until ClearLinks.
    textRects_.clear();
    // Centring needs the width first, so a trial pass runs from the same pen. With content from 10
    // to 210 and a trial that ends at 110, the real pass starts at 10 + 50 = 60.
    if (look.textMode & DT_CENTER) {
        Pass measure = pass;
        measure.measuring = true;
        LayoutElement(measure, content_.get(), 0);
        pass.pen.x += (content.right - measure.pen.x) / 2;
    }
    LayoutElement(pass, content_.get(), 0);
    DrawLinks(dc);
    linksLaidOut_ = 1;
}

// Walks the tree depth first. fontBits is passed by value, so a style reaches an element's
// descendants but not its siblings. A tag not listed here, such as the root, adds no style and
// just has its children laid out.
void CZuRichText::LayoutElement(Pass& pass, const TiXmlElement* element, unsigned fontBits) {
    if (!element) return;
    if (NameIs(element, "a")) {
        LayoutLink(pass, element);
        return;
    }
    COLORREF oldColour = 0;
    bool colourSet = false;
    if (NameIs(element, "br"))
        NewLine(pass);
    else if (NameIs(element, "b"))
        fontBits |= 0x4;
    else if (NameIs(element, "i"))
        fontBits |= 0x1;
    else if (NameIs(element, "u"))
        fontBits |= 0x2;
    else if (NameIs(element, "c")) {
        if (const char* colour = element->Attribute("color")) {
            oldColour = ::SetTextColor(pass.dc, ZuRead::Colour(colour));
            colourSet = true;
        }
    }
    // Bold with underline on default font 0x0100 selects font 0x0106. The guard lives until the
    // children are done, then the parent's font comes back.
    qor::SelectGuard font(pass.dc, ZuLook::FontById((defaultFont_ | fontBits) & 0xFFFF));
    for (const TiXmlNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlElement* child = node->ToElement())
            LayoutElement(pass, child, fontBits);
        else if (const TiXmlText* text = node->ToText())
            LayoutText(pass, qor::FromUtf8(text->Value()));
    }
    // Restored after the children, so text that follows the "c" element has its former colour.
    if (colourSet) ::SetTextColor(pass.dc, oldColour);
}

// Each turn places as much text as fits on the current line, then starts a new one. The loop ends
// because a turn that begins at the left edge takes at least one character; a turn further right
// may take none and just move to the next line.
void CZuRichText::LayoutText(Pass& pass, const std::wstring& text) {
    const wchar_t* rest = text.c_str();
    int remaining = static_cast<int>(text.size());
    while (remaining > 0) {
        const int room = pass.lineRight - pass.pen.x;
        int fit = 0;
        SIZE extent = {0, 0};
        if (room > 0) ::GetTextExtentExPointW(pass.dc, rest, remaining, room, &fit, nullptr, &extent);
        if (fit > remaining) fit = remaining;
        // A line holds at least one character, even one wider than the line.
        if (fit == 0 && pass.pen.x <= pass.lineLeft) fit = 1;
        // Never split a surrogate pair.
        if (fit > 0 && fit < remaining && IS_HIGH_SURROGATE(rest[fit - 1])) fit += fit == 1 ? 1 : -1;
        // A word of Latin letters and digits (an error code) goes to the next line whole, unless it
        // is longer than a line of its own.
        if (fit > 0 && fit < remaining && IsWordCharacter(rest[fit - 1]) && IsWordCharacter(rest[fit])) {
            // For "code E1234" with room for 7 characters the cut falls inside the code; start
            // walks back to 5, so "code " stays and "E1234" moves down. At the left edge with
            // start 0 the word is longer than a line and is cut where it fits.
            int start = fit;
            while (start > 0 && IsWordCharacter(rest[start - 1])) --start;
            if (start > 0 || pass.pen.x > pass.lineLeft) fit = start;
        }
        // Measured again because the extent from GetTextExtentExPointW covers the whole remaining
        // string, not just the part that fits.
        if (fit > 0) {
            ::GetTextExtentPoint32W(pass.dc, rest, fit, &extent);
            if (!pass.measuring) {
                ::TextOutW(pass.dc, pass.pen.x, pass.pen.y, rest, fit);
                textRects_.push_back(
                    {pass.pen.x, pass.pen.y, pass.pen.x + extent.cx, pass.pen.y + extent.cy});
            }
        }
        // The run ends here without a line break, so the next run or link goes on along the same
        // line.
        if (fit == remaining) {
            pass.pen.x += extent.cx + pass.spacing;
            return;
        }
        rest += fit;
        remaining -= fit;
        NewLine(pass);
    }
}

void CZuRichText::LayoutLink(Pass& pass, const TiXmlElement* element) {
    // Links are placed the same way on every paint, so text after a link never moves between
    // the paint that collects the links and later ones.
    std::wstring text;
    // The link's text is its first child, if that is a text node; other children are not laid out.
    const TiXmlNode* first = element->FirstChild();
    if (first && first->ToText()) text = qor::FromUtf8(first->Value());
    SIZE size = {0, 0};
    {
        qor::SelectGuard linkFont(pass.dc, linkLook_.font);
        ::GetTextExtentPoint32W(pass.dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    // A link is never split: if it does not fit in what is left of the line, all of it goes to the
    // next one.
    if (pass.pen.x + size.cx > pass.lineRight) NewLine(pass);
    const RECT rect = {pass.pen.x, pass.pen.y, pass.pen.x + size.cx, pass.pen.y + size.cy};
    pass.pen.x = rect.right + pass.spacing;
    // Collected once, in a drawing pass; the trial pass for centred text would otherwise add each
    // link a second time, at its unshifted place.
    if (!pass.measuring && !linksLaidOut_) {
        // Stays 0 when the link has no "id" or one that is not a number.
        int id = 0;
        element->QueryIntAttribute("id", &id);
        links_.push_back(Link{text, rect, static_cast<uint32_t>(id)});
    }
}

void CZuRichText::DrawLinks(HDC dc) {
    if (links_.empty()) return;
    qor::SelectGuard linkFont(dc, linkLook_.font);
    const COLORREF oldColour = ::GetTextColor(dc);
    COLORREF colour = IsDisabled() ? linkLook_.textDisabled : linkLook_.text;
    if (colour != ZuRead::kNoColour) ::SetTextColor(dc, colour);
    // Read back from the DC, so it is right whether or not the link style set a colour, and can be
    // put back after a hovered link.
    const COLORREF normal = ::GetTextColor(dc);
    for (size_t i = 0; i < links_.size(); ++i) {
        const Link& link = links_[i];
        const bool hovered = static_cast<int>(i) == hovered_;
        // The hover font goes back out after its link, whether or not the link style has a font
        // of its own, so the links after it keep theirs.
        qor::SelectGuard hoverFont(dc, hovered ? linkLook_.hoverFont : nullptr);
        if (hovered && linkLook_.textHover != ZuRead::kNoColour) ::SetTextColor(dc, linkLook_.textHover);
        ::TextOutW(dc, link.rect.left, link.rect.top, link.text.c_str(), static_cast<int>(link.text.size()));
        if (hovered) ::SetTextColor(dc, normal);
    }
    ::SetTextColor(dc, oldColour);
}

// Accepts -1, so callers can pass hovered_ without checking that a link is under the mouse.
void CZuRichText::RepaintLink(int index) {
    if (index >= 0 && index < static_cast<int>(links_.size()))
        RequestRepaint(links_[static_cast<size_t>(index)].rect);
}

bool CZuRichText::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The casts to short keep the sign, since mouse coordinates can be negative. Only the mouse
    // cases use pt.
    const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_WINDOWPOSCHANGED:
            CZuWindow::HandleMessage(hwnd, message, wParam, lParam, result);
            // The link rectangles were computed for the old position and width.
            ClearLinks();
            break;
        case WM_MOUSEMOVE: {
            int found = -1;
            for (size_t i = 0; i < links_.size() && found < 0; ++i)
                if (::PtInRect(&links_[i].rect, pt)) found = static_cast<int>(i);
            if (found != hovered_) {
                // Both the link that loses the hover and the one that gains it need redrawing;
                // moving within one link repaints nothing.
                RepaintLink(hovered_);
                RepaintLink(found);
                hovered_ = found;
            }
            result = 0;
            break;
        }
        case WM_LBUTTONDOWN:
            if (hovered_ >= 0) pressed_ = hovered_;
            result = 0;
            break;
        case WM_LBUTTONUP:
            // A click needs press and release on the same link. WM_MOUSELEAVE sets hovered_ to -1
            // but keeps pressed_, so a release off the links sends nothing, while coming back to
            // the pressed link still counts.
            if (pressed_ >= 0 && pressed_ == hovered_ && host_ && ::IsWindow(host_)) {
                ZuNmClick record = {};
                FillHostHeader(record.hdr, ZN_CLICK);
                record.itemId = links_[static_cast<size_t>(pressed_)].id;
                record.itemClass = "richtext";
                if (HWND parent = ::GetParent(host_))
                    ::SendMessageW(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
            }
            pressed_ = -1;
            result = 0;
            break;
        case WM_MOUSELEAVE:
            RepaintLink(hovered_);
            hovered_ = -1;
            result = 0;
            break;
        default:
            return CZuWindow::HandleMessage(hwnd, message, wParam, lParam, result);
    }
    SetHandled();
    return true;
}

// Looks only at what follows each "&" and "<"; matching of tags is left to the parser. "&amp;" and
// "&#x41;" pass, while "&copy;", "a & b" and "<3" are refused.
bool RichTextMarkupIsStrict(const std::string& markup) {
    for (size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        if (c == '&') {
            const size_t end = markup.find(';', i);
            if (end == std::string::npos) return false;
            const std::string name = markup.substr(i + 1, end - i - 1);
            bool known = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
            if (!known && name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x' || name[1] == 'X';
                const size_t from = hex ? 2 : 1;
                // At least one digit is required, so "&#x;" fails.
                known = name.size() > from;
                for (size_t k = from; k < name.size() && known; ++k)
                    known = hex ? std::isxdigit(static_cast<unsigned char>(name[k])) != 0
                                : std::isdigit(static_cast<unsigned char>(name[k])) != 0;
            }
            if (!known) return false;
            i = end;
        } else if (c == '<') {
            // A "<" at the very end gives 0, which is refused like any other character that cannot
            // start a tag.
            const unsigned char next = i + 1 < markup.size() ? static_cast<unsigned char>(markup[i + 1]) : 0;
            if (!(std::isalpha(next) || next == '_' || next == '/' || next == '!' || next == '?'))
                return false;
        }
    }
    return true;
}

bool SetRichTextOf(CZuWindow* item, const std::string& markup) {
    auto* rich = dynamic_cast<CZuRichText*>(item);
    // A null item fails the cast and ends here too. The tag test also turns away a derived class
    // that has a tag of its own.
    if (!rich || std::strcmp(rich->GetTagName(), "richtext") != 0) return false;
    if (!RichTextMarkupIsStrict(markup)) return false;
    // The wrapper gives the parser a single root, so markup that is plain text or several elements
    // in a row still forms one document.
    const std::string text = "<richtext>" + markup + "</richtext>";
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || !document.FirstChildElement()) return false;
    // Reached only after a clean parse, which is how the old content survives a failure.
    // SetContent copies the element, so the local document may go.
    rich->SetContent(document.FirstChildElement());
    rich->RequestRepaint();
    if (rich->IsVisible()) rich->SendToWindow(WM_SHOWWINDOW, 1);
    return true;
}
