/*
 * The base behaviour of a windowless control: it reads itself from XML, measures and places
 * itself, paints, and reports to the host window that contains it. Work arrives as window messages
 * sent through SendToWindow to the virtual HandleMessage, which calls hooks such as OnPaint and
 * CalcSize, so a derived class can step in at either level. The layout result is rect_, governed
 * by the bits in sizeMode_, which LoadFromXml and the "pos" attribute set and OnWindowPosChanged
 * applies. Colours and fonts set on the control itself come before those of its style, except
 * where a disabled or hover look replaces them. Drawing goes through DcTextState, which puts the
 * DC back afterwards.
 */
#include "skin/window/CZuWindow.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "platform/GdiGuards.h"
#include "platform/TextConvert.h"
#include "skin/window/ZuNotify.h"

namespace {

// Null equals nothing, not even null, so attribute lookups can be passed in unchecked.
bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

// Replaces each "%str<number>%" with the text that lookup finds, or with nothing when it finds
// none: with 12 known as "Open", "%str12% file" becomes "Open file". The first malformed reference
// ends the work, and the text from there on stays as written.
std::wstring ExpandStringRefs(const std::wstring& text,
                              const std::function<const std::wstring*(int)>& lookup) {
    std::wstring out = text;
    size_t scan = 0;
    for (;;) {
        const size_t start = out.find(L"%str", scan);
        if (start == std::wstring::npos) break;
        // 4 is the length of "%str".
        size_t at = start + 4;
        unsigned number = 0;
        // The bound lets number reach at most 999999999, which fits an int. A longer run of digits
        // stops the loop on a digit instead of "%" and counts as malformed.
        while (at < out.size() && out[at] >= L'0' && out[at] <= L'9' && number < 100000000u)
            number = number * 10 + static_cast<unsigned>(out[at++] - L'0');
        if (number == 0 || at >= out.size() || out[at] != L'%') break;
        const std::wstring* found = lookup(static_cast<int>(number));
        const std::wstring replacement = found ? *found : std::wstring();
        out.replace(start, at + 1 - start, replacement);
        // Go on after the inserted text: neither re-expand it nor skip what follows it.
        scan = start + replacement.size();
    }
    return out;
}

std::wstring ExpandStringRefs(const std::wstring& text) { return ExpandStringRefs(text, ZuLook::StringById); }

// The registry maps handle_ to this object for as long as it lives; the destructor takes the entry
// out again.
CZuWindow::CZuWindow() { handle_ = ZuWindowRegistry::Instance().Register(this); }

CZuWindow::~CZuWindow() { ZuWindowRegistry::Instance().Unregister(handle_); }

bool CZuWindow::MatchesTag(const char* tag) const { return Equal(tag, GetTagName()); }

const char* CZuWindow::GetTagName() const { return "wnd"; }

// The order matters: inner text and attributes come first because an automatic size is measured
// from the text, font and style they set. sizeMode_ is cleared before the attributes, since "pos"
// writes bits into it.
bool CZuWindow::LoadFromXml(const TiXmlElement* element) {
    if (!element) return false;
    const TiXmlNode* first = element->FirstChild();
    innerText_.clear();
    if (first && first->ToText()) innerText_ = qor::FromUtf8(first->Value() ? first->Value() : "");
    innerText_ = ExpandStringRefs(innerText_);
    sizeMode_ = 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        ApplyAttribute(a->Name(), a->Value(), true);

    // A missing or empty "show" leaves the hidden state as it is; "0" hides the control and
    // another number shows it.
    const char* show = element->Attribute("show");
    if (show && *show) SetState(ZU_STATE_HIDDEN, ZuRead::Decimal(show) == 0);

    // A "pos" with 2 or 4 items has already chosen the size mode, so "width", "height" and "float"
    // are not read then.
    if (pos_.count != 2 && pos_.count != 4) {
        // "width" and "height": a positive number is fixed, "full" is full, anything else auto.
        auto readSize = [&](const char* name, UINT fixed, UINT full, UINT automatic, int& fixedValue,
                            LONG& edge) {
            const char* text = element->Attribute(name);
            const int value = ZuRead::Decimal(text);
            if (value > 0) {
                sizeMode_ |= fixed;
                fixedValue = value;
                edge = value;
            } else if (Equal(text, "full")) {
                sizeMode_ |= full;
            } else {
                sizeMode_ |= automatic;
                edge = 0;
            }
        };
        readSize("width", ZU_SIZE_WIDTH_FIXED, ZU_SIZE_WIDTH_FULL, ZU_SIZE_WIDTH_AUTO, fixedWidth_,
                 rect_.right);
        readSize("height", ZU_SIZE_HEIGHT_FIXED, ZU_SIZE_HEIGHT_FULL, ZU_SIZE_HEIGHT_AUTO, fixedHeight_,
                 rect_.bottom);
        // Runs after both sizes are read, so a fixed width is already in rect_ when an automatic
        // height is measured: with width 200, word-wrapped text is broken at 200 less the margins.
        // It goes by message so that a derived CalcSize gives the answer.
        if (sizeMode_ & (ZU_SIZE_WIDTH_AUTO | ZU_SIZE_HEIGHT_AUTO)) {
            SIZE size = {0, 0};
            SendToWindow(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&size));
            if (sizeMode_ & ZU_SIZE_WIDTH_AUTO) rect_.right = size.cx;
            if (sizeMode_ & ZU_SIZE_HEIGHT_AUTO) rect_.bottom = size.cy;
        }
        sizeMode_ |=
            ZuRead::Decimal(element->Attribute("float")) != 0 ? ZU_SIZE_FLOATING : ZU_SIZE_NOT_FLOATING;
    }
    return true;
}

// Answers E_FAIL for a name it does not know, which is the cue for a derived class to try its own
// names after calling this. An unknown "align" or "valign" value also fails and keeps the old
// setting.
HRESULT CZuWindow::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT base = CZuObject::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(base)) return base;
    if (!name) return E_FAIL;
    // From here on value is never null; a missing one acts as an empty string.
    if (!value) value = "";
    if (Equal(name, "class")) {
        className_ = value;
    } else if (Equal(name, "id")) {
        commandId_ = static_cast<UINT>(ZuRead::Decimal(value));
    } else if (Equal(name, "crbg")) {
        bgColour_ = ZuRead::Colour(value);
    } else if (Equal(name, "crtext")) {
        textColour_ = ZuRead::Colour(value);
    } else if (Equal(name, "font")) {
        font_ = ZuLook::FontById(ZuRead::Hex(value) & 0xFFFF);
    } else if (Equal(name, "href")) {
        href_ = qor::FromUtf8(value);
    } else if (Equal(name, "tip")) {
        tip_ = qor::FromUtf8(value);
    } else if (Equal(name, "valign")) {
        if (Equal(value, "top"))
            vAlign_ = 0;
        else if (Equal(value, "middle"))
            vAlign_ = ZU_VALIGN_MIDDLE;
        else if (Equal(value, "bottom"))
            vAlign_ = ZU_VALIGN_BOTTOM;
        else
            return E_FAIL;
    } else if (Equal(name, "align")) {
        if (Equal(value, "left"))
            hAlign_ = 0;
        else if (Equal(value, "center"))
            hAlign_ = ZU_ALIGN_CENTER;
        else if (Equal(value, "right"))
            hAlign_ = ZU_ALIGN_RIGHT;
        else
            return E_FAIL;
    } else if (Equal(name, "pos")) {
        // A list that does not parse still answers S_OK: the name was recognised, so derived
        // classes do not look at it.
        if (!ZuPosition::ParsePosList(value, pos_)) return S_OK;
        if (pos_.count == 2 || pos_.count == 4) {
            // Fixed and full bits would override the computed size in OnWindowPosChanged, so they
            // give way to the automatic ones.
            sizeMode_ &=
                ~(ZU_SIZE_WIDTH_FIXED | ZU_SIZE_WIDTH_FULL | ZU_SIZE_HEIGHT_FIXED | ZU_SIZE_HEIGHT_FULL);
            sizeMode_ |= ZU_SIZE_WIDTH_AUTO | ZU_SIZE_HEIGHT_AUTO;
        }
        // After loading, the parent has to place the control again for the new position to show.
        if (!loading) {
            if (CZuWindow* parent = Parent()) parent->PlaceChild(this);
        }
    } else if (Equal(name, "transparent")) {
        transparent_ = ZuRead::Decimal(value);
    } else if (Equal(name, "notify")) {
        notify_ = static_cast<UINT>(ZuRead::Decimal(value));
    } else {
        return E_FAIL;
    }
    return S_OK;
}

void CZuWindow::ApplyCursor() { ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(Style().cursor))); }

void CZuWindow::AttachHost(HWND host) { host_ = host; }

// The right and bottom edges are outside, as PtInRect defines it, so neighbours that share an edge
// never both claim a point.
ZuHandle CZuWindow::HitTestPoint(int x, int y) {
    const POINT pt = {x, y};
    return ::PtInRect(&rect_, pt) ? handle_ : 0;
}

bool CZuWindow::RepaintsOnStateChange() { return ZuLook::LookRepaintsOnState(Style()); }

// Answers false, with nothing drawn, when the control lies wholly outside clip; a null clip means
// no limit. The background is drawn here and the content by WM_PAINT on top of it, with the DC in
// wParam.
bool CZuWindow::PaintIntoRegion(HDC dc, HRGN clip) {
    if (clip && !::RectInRegion(clip, &rect_)) return false;
    const ZuLook::Look look = Style();
    if (!look.skin.empty()) {
        ZuLook::DrawSkin(look.skin, dc, rect_, static_cast<int>(state_));
    } else {
        COLORREF colour = bgColour_ != ZuRead::kNoColour ? bgColour_ : look.bg;
        // The hover background wins even over a colour set on the control itself.
        if (HasState(ZU_STATE_HOVER) && look.bgHover != ZuRead::kNoColour) colour = look.bgHover;
        qor::FillSolid(dc, rect_, colour);
    }
    SendToWindow(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    return true;
}

bool CZuWindow::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_CREATE:
            result = 1;
            break;
        case WM_DESTROY:
            break;
        case WM_PAINT:
            OnPaint(reinterpret_cast<HDC>(wParam));
            break;
        case WM_SHOWWINDOW:
            SetState(ZU_STATE_HIDDEN, wParam == 0);
            break;
        case WM_WINDOWPOSCHANGED:
            if (lParam) OnWindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
            break;
        case WM_NCCALCSIZE:
            // The SIZE is both input, the space on offer, and output, the size wanted.
            if (lParam) {
                SIZE* size = reinterpret_cast<SIZE*>(lParam);
                *size = CalcSize(wParam, *size);
            }
            break;
        case WM_MOUSEMOVE:
        case WM_MOUSELEAVE:
            // Bit 1 of notify_ asks for mouse moves and bit 2 for the mouse leaving.
            if (notify_ & (message == WM_MOUSEMOVE ? 1u : 2u)) {
                ZuNmWindowEvent record = {};
                record.itemId = commandId_;
                record.itemClass = "wnd";
                record.event = message == WM_MOUSEMOVE ? kZuEventMouseMove : kZuEventMouseLeave;
                SendToHost(record.hdr, ZN_WINDOW_EVENT);
            }
            break;
        default:
            // Returns without SetHandled, so handled_ keeps the 0 that SendToWindow gave it and an
            // unhandled message can be told apart.
            return true;
    }
    SetHandled();
    return true;
}

// Clears handled_ before each message, so that afterwards it speaks for this message alone.
LRESULT CZuWindow::SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    handled_ = 0;
    LRESULT result = 0;
    HandleMessage(nullptr, message, wParam, lParam, result);
    return result;
}

// Stores the text as given, without expanding "%str" references as loading does, and asks for no
// repaint. An automatic size is measured again with the top left corner kept; a "pos" with 4 items
// sets the size by itself, so the text cannot change it.
void CZuWindow::SetInnerText(const std::wstring& text) {
    innerText_ = text;
    if ((sizeMode_ & (ZU_SIZE_WIDTH_AUTO | ZU_SIZE_HEIGHT_AUTO)) && pos_.count != 4) {
        SIZE size = {0, 0};
        SendToWindow(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&size));
        if (sizeMode_ & ZU_SIZE_WIDTH_AUTO) rect_.right = rect_.left + size.cx;
        if (sizeMode_ & ZU_SIZE_HEIGHT_AUTO) rect_.bottom = rect_.top + size.cy;
    }
}

// One hidden ancestor is enough to hide the control, whatever its own state says.
bool CZuWindow::IsVisible() const {
    for (const CZuWindow* w = this; w; w = w->Parent())
        if (w->HasState(ZU_STATE_HIDDEN)) return false;
    return true;
}

bool CZuWindow::IsDisabled() const {
    for (const CZuWindow* w = this; w; w = w->Parent())
        if (w->HasState(ZU_STATE_DISABLED)) return true;
    return false;
}

// Sends nothing while the control or an ancestor is hidden. The header carries the control's own
// id and a null hwndFrom, unlike FillHostHeader, which names the host.
void CZuWindow::RequestRepaint(const RECT& rect) {
    if (!host_ || !::IsWindow(host_) || !IsVisible()) return;
    ZuNmInvalidateRect record = {};
    record.hdr.hwndFrom = nullptr;
    record.hdr.idFrom = commandId_;
    record.hdr.code = ZN_INVALIDATE_RECT;
    record.handle = handle_;
    record.rect = rect;
    ::SendMessageW(host_, WM_NOTIFY, commandId_, reinterpret_cast<LPARAM>(&record));
}

void CZuWindow::FillHostHeader(NMHDR& hdr, UINT code) const {
    hdr.hwndFrom = host_;
    hdr.idFrom = host_ ? static_cast<UINT_PTR>(::GetDlgCtrlID(host_)) : 0;
    hdr.code = code;
}

// The address of hdr goes out as the whole record, so hdr has to be the first member of the
// structure around it. The result says that the message was sent, not what the host answered.
bool CZuWindow::SendToHost(NMHDR& hdr, UINT code) {
    if (!host_ || !::IsWindow(host_)) return false;
    FillHostHeader(hdr, code);
    ::SendMessageW(host_, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    return true;
}

// Looks for a font on the control, then in its style, then up through the parents, and ends with
// the default font. While hovered, a hover font found along the same chain replaces it.
HFONT CZuWindow::ResolveFont() const {
    const ZuLook::Look look = Style();
    HFONT font = font_ ? font_ : look.font;
    for (const CZuWindow* p = Parent(); !font && p; p = p->Parent())
        font = p->font_ ? p->font_ : p->Style().font;
    if (!font) font = ZuLook::DefaultFont();
    if (HasState(ZU_STATE_HOVER)) {
        HFONT hover = look.hoverFont;
        for (const CZuWindow* p = Parent(); !hover && p; p = p->Parent()) hover = p->Style().hoverFont;
        if (hover) font = hover;
    }
    return font;
}

// Answers the text's size plus margins: text 80 wide with an x-margin of 5 gives 90. useSize
// measures within the size passed in, otherwise within the current rect_.
SIZE CZuWindow::MeasureText(bool useSize, SIZE size) {
    RECT r = rect_;
    if (useSize) {
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
    }
    const ZuLook::Look look = Style();
    HFONT font = ResolveFont();
    ::InflateRect(&r, -look.xMargin, -look.yMargin);
    // Drops the four low bits, which hold centre, right, vertical centre and bottom alignment;
    // they do not affect the size. DT_WORDBREAK is 0x10 and stays.
    UINT format = look.textMode & ~0xFu;
    // Wrapped text may grow downwards freely; only the width limits it.
    if (format & DT_WORDBREAK) r.bottom = 32767;
    // If no memory DC can be had, the margins alone are the answer.
    SIZE answer = {2 * look.xMargin, 2 * look.yMargin};
    qor::MemoryDc dc;
    if (dc) {
        qor::SelectGuard selected(dc.Get(), font);
        ::DrawTextW(dc.Get(), innerText_.c_str(), static_cast<int>(innerText_.size()), &r,
                    format | DT_CALCRECT);
        answer.cx += r.right - r.left;
        answer.cy += r.bottom - r.top;
    }
    return answer;
}

SIZE CZuWindow::CalcSize(WPARAM wParam, SIZE size) {
    // Four items give all the edges, so the size is their difference and the text plays no part.
    if (pos_.count == 4) {
        const int left = ZuPosition::ResolvePosItem(pos_.items[0], 0, size.cx);
        const int top = ZuPosition::ResolvePosItem(pos_.items[1], 0, size.cy);
        const int right = ZuPosition::ResolvePosItem(pos_.items[2], 0, size.cx);
        const int bottom = ZuPosition::ResolvePosItem(pos_.items[3], 0, size.cy);
        return SIZE{right - left, bottom - top};
    }
    return MeasureText(wParam != 0, size);
}

// Moves rect_ to the new origin first, because measuring starts from its corner, then asks for the
// wanted size and lets full or fixed bits override it. At x 10 with 200 on offer, text 80 wide
// ends at 90, a full width at 210 and a fixed width of 120 at 130.
void CZuWindow::OnWindowPosChanged(const WINDOWPOS& wp) {
    ::OffsetRect(&rect_, wp.x - rect_.left, wp.y - rect_.top);
    SIZE size = {wp.cx, wp.cy};
    SendToWindow(WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&size));
    rect_ = RECT{wp.x, wp.y, wp.x + size.cx, wp.y + size.cy};
    // max keeps the rectangle from turning inside out when the width on offer is negative.
    if (sizeMode_ & ZU_SIZE_WIDTH_FULL)
        rect_.right = std::max<LONG>(rect_.left, wp.x + wp.cx);
    else if (sizeMode_ & ZU_SIZE_WIDTH_FIXED)
        rect_.right = rect_.left + fixedWidth_;
    if (sizeMode_ & ZU_SIZE_HEIGHT_FULL)
        rect_.bottom = std::max<LONG>(rect_.top, wp.y + wp.cy);
    else if (sizeMode_ & ZU_SIZE_HEIGHT_FIXED)
        rect_.bottom = rect_.top + fixedHeight_;
}

void CZuWindow::OnPaint(HDC dc) {
    const ZuLook::Look look = Style();
    RECT r = rect_;
    ::InflateRect(&r, -look.xMargin, -look.yMargin);
    // A nonzero textFormat_ replaces the style's text mode entirely; the two are not combined.
    DrawInnerText(dc, r, textFormat_ ? textFormat_ : look.textMode);
}

void CZuWindow::DrawInnerText(HDC dc, const RECT& rect, UINT format) {
    DcTextState state(dc);
    PrepareDc(state);
    // DrawTextW takes a rectangle it may write to, so it gets a copy.
    RECT r = rect;
    ::DrawTextW(dc, innerText_.c_str(), static_cast<int>(innerText_.size()), &r, format);
}

// What is set here lasts as long as the caller's state object, so that object must outlive the
// drawing.
void CZuWindow::PrepareDc(DcTextState& state) const {
    const ZuLook::Look look = Style();
    if (!look.skin.empty()) state.SetBkMode(TRANSPARENT);
    const COLORREF bg = bgColour_ != ZuRead::kNoColour ? bgColour_ : look.bg;
    if (bg != ZuRead::kNoColour) state.SetBkColor(bg);
    HFONT font = font_ ? font_ : look.font;
    COLORREF text = textColour_ != ZuRead::kNoColour ? textColour_ : look.text;
    // Disabled is tested first, so a disabled control under the mouse shows no hover font or
    // colour.
    if (IsDisabled()) {
        if (look.textDisabled != ZuRead::kNoColour) text = look.textDisabled;
    } else if (HasState(ZU_STATE_HOVER)) {
        if (look.hoverFont) font = look.hoverFont;
        if (look.textHover != ZuRead::kNoColour) text = look.textHover;
    }
    if (font) state.SelectFont(font);
    if (text != ZuRead::kNoColour) state.SetTextColor(text);
}

// Restores only what was changed. The font must leave the DC before anyone can delete it.
CZuWindow::DcTextState::~DcTextState() {
    if (fontSet_) ::SelectObject(dc_, oldFont_);
    if (textColourSet_) ::SetTextColor(dc_, oldTextColour_);
    if (bkColourSet_) ::SetBkColor(dc_, oldBkColour_);
    if (bkModeSet_) ::SetBkMode(dc_, oldBkMode_);
}

void CZuWindow::DcTextState::SetBkMode(int mode) {
    const int old = ::SetBkMode(dc_, mode);
    // Only the first call records the old mode, so after several changes the destructor still
    // returns to the one the DC came with. The other setters follow the same rule.
    if (!bkModeSet_) oldBkMode_ = old;
    bkModeSet_ = true;
}

void CZuWindow::DcTextState::SetBkColor(COLORREF colour) {
    const COLORREF old = ::SetBkColor(dc_, colour);
    if (!bkColourSet_) oldBkColour_ = old;
    bkColourSet_ = true;
}

void CZuWindow::DcTextState::SetTextColor(COLORREF colour) {
    const COLORREF old = ::SetTextColor(dc_, colour);
    if (!textColourSet_) oldTextColour_ = old;
    textColourSet_ = true;
}

void CZuWindow::DcTextState::SelectFont(HFONT font) {
    HGDIOBJ old = ::SelectObject(dc_, font);
    if (!fontSet_) oldFont_ = static_cast<HFONT>(old);
    fontSet_ = true;
}
