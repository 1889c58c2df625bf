/*
 * Loads, lays out, paints and switches a strip of tab headers above or beside one page area.
 * LoadFromXml turns the markup into pages held in children_, and their index there is what
 * current_, hovered_ and the header functions use. A page marked "hide" keeps its index but takes
 * no room in the strip. WM_WINDOWPOSCHANGED derives pageRect_ from rect_, and hit testing,
 * painting and page placement read it afterwards. Mouse messages find a header through TabAt, and
 * a button release goes on to SelectTab, which asks the host before anything changes.
 */
#include "skin/window/CZuTabCtrl.h"

#include <tinyxml.h>

#include <cstring>

#include "platform/GdiGuards.h"
#include "platform/TextConvert.h"
#include "skin/window/ZuNotify.h"

namespace {

// DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX draws an "&" in a title as it
// stands instead of underlining the next letter.
const UINT kTitleFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_TABSTOP | DT_NOPREFIX | DT_END_ELLIPSIS;

}  // namespace

// The base class sees each name first, and the names below are tried only when it fails, so a name
// the base accepts never reaches them.
HRESULT CZuTab::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuDialog::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "title") == 0) {
        title_ = qor::FromUtf8(value ? value : "");
        return S_OK;
    }
    if (std::strcmp(name, "hide") == 0) {
        hideFromStrip_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

CZuTabCtrl::~CZuTabCtrl() { DestroyChildren(); }

// The cast is unchecked, so children_ must hold nothing but CZuTab objects; LoadFromXml creates
// just that type. An index out of range gives null, which lets callers pass -1 or a stale
// current_.
CZuTab* CZuTabCtrl::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return static_cast<CZuTab*>(children_[static_cast<size_t>(index)].get());
}

bool CZuTabCtrl::IsVisibleTab(int index) const {
    const CZuTab* page = Page(index);
    return page && !page->HiddenFromStrip();
}

// Calls the CZuWindow version directly, not the one of its immediate base, and creates the pages
// itself. The attributes are applied in that call, so a "cursel" is already in current_ when the
// pages are added.
bool CZuTabCtrl::LoadFromXml(const TiXmlElement* element) {
    if (!CZuWindow::LoadFromXml(element)) return false;
    SendToWindow(WM_DESTROY);
    int firstVisible = -1;
    for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // Other elements are skipped and use up no index.
        if (std::strcmp(e->Value(), "tab") != 0) continue;
        const int index = PageCount();
        auto* page = static_cast<CZuTab*>(AddChild(std::make_unique<CZuTab>(), e));
        // Applied after the page's own attributes, so it replaces any "pos" from the markup. Four
        // items make CalcSize work from the edges rather than from the text.
        page->ApplyAttribute("pos", "0,0,-0,-0", true);
        const bool shown = firstVisible < 0 && !page->HiddenFromStrip();
        page->SendToWindow(WM_SHOWWINDOW, shown ? 1 : 0);
        if (shown) {
            firstVisible = index;
            // A current_ of 0 counts as "not chosen". With pages 0 and 1 hidden from the strip and
            // page 2 not, current_ becomes 2.
            if (current_ == 0) current_ = index;
        }
    }
    // A "cursel" that names a page hidden from the strip falls back to the first one in it: cursel
    // 1 with only page 1 hidden gives 0. If every page is hidden, current_ stays as it is.
    if (current_ > 0 && current_ < PageCount() && Page(current_)->HiddenFromStrip() && firstVisible >= 0)
        current_ = firstVisible;
    return true;
}

HRESULT CZuTabCtrl::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuContainerWnd::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (!value) value = "";
    struct IntAttr {
        const char* name;
        int CZuTabCtrl::*member;
    };
    // A new integer attribute needs only a row here. "cursel" is stored like the rest: it goes
    // round SelectTab, so the host is not asked and no page is shown or hidden.
    static const IntAttr kInts[] = {
        {"cursel", &CZuTabCtrl::current_},    {"tabspacing", &CZuTabCtrl::tabSpacing_},
        {"tabpos", &CZuTabCtrl::tabPos_},     {"framepos", &CZuTabCtrl::framePos_},
        {"tabwidth", &CZuTabCtrl::tabWidth_}, {"tabheight", &CZuTabCtrl::tabHeight_},
        {"icon-x", &CZuTabCtrl::iconX_},      {"icon-y", &CZuTabCtrl::iconY_},
        {"text-x", &CZuTabCtrl::textX_},      {"text-y", &CZuTabCtrl::textY_},
    };
    for (const IntAttr& attr : kInts) {
        if (std::strcmp(name, attr.name) == 0) {
            this->*attr.member = ZuRead::Decimal(value);
            return S_OK;
        }
    }
    // Names are compared with case, so "Selfont" needs its capital S. Its value is read as hex and
    // only the low 16 bits form the font id.
    if (std::strcmp(name, "tabskin") == 0)
        tabSkin_ = value;
    else if (std::strcmp(name, "frameskin") == 0)
        frameSkin_ = value;
    else if (std::strcmp(name, "iconskin") == 0)
        iconSkin_ = value;
    else if (std::strcmp(name, "splitterskin") == 0)
        splitterSkin_ = value;
    else if (std::strcmp(name, "tabtext") == 0)
        tabText_ = ZuRead::Colour(value);
    else if (std::strcmp(name, "Selfont") == 0)
        currentFont_ = ZuLook::FontById(ZuRead::Hex(value) & 0xFFFF);
    else if (std::strcmp(name, "tabalign") == 0) {
        if (std::strcmp(value, "top") == 0)
            tabAlign_ = 0;
        else if (std::strcmp(value, "left") == 0)
            tabAlign_ = 1;
        else
            return E_FAIL;
    } else {
        return E_FAIL;
    }
    return S_OK;
}

// Each axis falls back to the skin by itself: tabwidth 80 and tabheight 0 with a 60 by 24 skin
// give 80 by 24.
SIZE CZuTabCtrl::TabSize() const {
    const SIZE skin = ZuLook::SkinSize(tabSkin_);
    return SIZE{tabWidth_ ? tabWidth_ : skin.cx, tabHeight_ ? tabHeight_ : skin.cy};
}

// Only the visible tabs before this one move it along. With headers 80 wide, spacing 4, tabpos 10
// and tab 1 hidden, tab 2 has one tab before it and starts at 1 * 84 + 10 = 94 from the left edge.
// On false, `header` is left untouched.
bool CZuTabCtrl::TabHeaderRect(int index, RECT& header) const {
    if (!IsVisibleTab(index)) return false;
    int before = 0;
    for (int i = 0; i < index; ++i)
        if (IsVisibleTab(i)) ++before;
    const SIZE size = TabSize();
    header = RECT{rect_.left, rect_.top, rect_.left + size.cx, rect_.top + size.cy};
    if (tabAlign_ == 0)
        ::OffsetRect(&header, before * (size.cx + tabSpacing_) + tabPos_, 0);
    else
        ::OffsetRect(&header, 0, before * (size.cy + tabSpacing_) + tabPos_);
    return true;
}

// The current tab is passed over, so it neither shows hover nor reacts to a click.
int CZuTabCtrl::TabAt(POINT pt) const {
    for (int i = 0; i < PageCount(); ++i) {
        RECT header;
        if (i != current_ && TabHeaderRect(i, header) && ::PtInRect(&header, pt)) return i;
    }
    return -1;
}

void CZuTabCtrl::RepaintTab(int index) {
    RECT header;
    if (TabHeaderRect(index, header)) RequestRepaint(header);
}

void CZuTabCtrl::ApplyCursor() { ::SetCursor(::LoadCursorW(nullptr, hovered_ >= 0 ? IDC_HAND : IDC_ARROW)); }

void CZuTabCtrl::AttachHost(HWND host) {
    CZuContainerWnd::AttachHost(host);
    for (const auto& page : children_) page->AttachHost(host);
}

// Only the current page is searched. A point on the strip or in the margin around the page belongs
// to the control itself.
ZuHandle CZuTabCtrl::HitTestPoint(int x, int y) {
    const POINT pt = {x, y};
    if (!::PtInRect(&rect_, pt)) return 0;
    CZuTab* page = Page(current_);
    if (!page || !::PtInRect(&pageRect_, pt)) return handle_;
    return page->HitTestPoint(x, y);
}

// The control paints before its page, so the frame and background lie under it. Other pages are
// not painted at all.
bool CZuTabCtrl::PaintIntoRegion(HDC dc, HRGN clip) {
    if (!CZuWindow::PaintIntoRegion(dc, clip)) return false;
    if (CZuTab* page = Page(current_)) page->PaintIntoRegion(dc, clip);
    return true;
}

void CZuTabCtrl::OnPaint(HDC dc) {
    const SIZE size = TabSize();
    RECT frame = rect_;
    if (tabAlign_ == 0)
        frame.top += framePos_ + size.cy;
    else
        frame.left += framePos_ + size.cx;
    ZuLook::DrawSkin(frameSkin_, dc, frame, 0);

    const ZuLook::Look look = Style();
    DcTextState state(dc);
    state.SetBkMode(TRANSPARENT);
    // The "tabtext" colour wins over "crtext", and that over the look's colour. If none is set,
    // the colour already in the dc stays.
    const COLORREF text = tabText_ != ZuRead::kNoColour      ? tabText_
                          : textColour_ != ZuRead::kNoColour ? textColour_
                                                             : look.text;
    if (text != ZuRead::kNoColour) state.SetTextColor(text);
    if (look.font) state.SelectFont(look.font);

    // Needed so that no splitter follows the last header, even when hidden pages come after it.
    int lastVisible = -1;
    for (int i = 0; i < PageCount(); ++i)
        if (IsVisibleTab(i)) lastVisible = i;
    const bool hasSplitter = ZuLook::SkinExists(splitterSkin_);
    const SIZE splitter = ZuLook::SkinSize(splitterSkin_);

    auto drawHeader = [&](int i, int skinState) {
        RECT header;
        TabHeaderRect(i, header);
        ZuLook::DrawSkin(tabSkin_, dc, header, skinState);
        RECT icon = header;
        ::OffsetRect(&icon, iconX_, iconY_);
        // The page index serves as the skin state, so a hidden page still uses up its number in
        // the icon skin.
        ZuLook::DrawSkin(iconSkin_, dc, icon, i);
        RECT title = header;
        ::OffsetRect(&title, textX_, textY_);
        const std::wstring& caption = Page(i)->Title();
        ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &title, kTitleFormat);
    };

    for (int i = 0; i < PageCount(); ++i) {
        RECT header;
        if (!TabHeaderRect(i, header)) continue;
        if (hasSplitter && i != lastVisible) {
            RECT gap;
            if (tabAlign_ == 0) {
                gap = RECT{header.right, header.top, header.right + tabSpacing_, header.bottom};
                // Trims the gap on both sides to centre the splitter: spacing 10 and a splitter 4
                // wide give 3 off each side, leaving 4. When the splitter is wider than the
                // spacing the value is negative and the gap grows over the headers.
                const int narrow = (tabSpacing_ - splitter.cx) / 2;
                gap.left += narrow;
                gap.right -= narrow;
            } else {
                gap = RECT{header.left, header.bottom, header.right, header.bottom + tabSpacing_};
                const int narrow = (tabSpacing_ - splitter.cy) / 2;
                gap.top += narrow;
                gap.bottom -= narrow;
            }
            ZuLook::DrawSkin(splitterSkin_, dc, gap, -1);
        }
        // The current tab is left for last so that it lies over its neighbours; its splitter has
        // already been drawn above.
        if (i == current_) continue;
        drawHeader(i, i == hovered_ ? 1 : 0);
    }

    if (IsVisibleTab(current_)) {
        // The current tab borrows the look's hover colour. The look's hover font is used only if
        // the look has no normal font, and currentFont_ is selected after either. The guard ends
        // before `state`, so the fonts are put back in reverse order.
        if (look.textHover != ZuRead::kNoColour) state.SetTextColor(look.textHover);
        if (look.hoverFont && !look.font) state.SelectFont(look.hoverFont);
        qor::SelectGuard font(dc, currentFont_);
        drawHeader(current_, 2);
    }
}

void CZuTabCtrl::PlacePage(CZuTab* page) {
    WINDOWPOS wp = {};
    wp.x = pageRect_.left;
    wp.y = pageRect_.top;
    wp.cx = pageRect_.right - pageRect_.left;
    wp.cy = pageRect_.bottom - pageRect_.top;
    page->SendToWindow(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// The host is asked before the index is checked, so it also hears of a reselected or invalid
// index. The message is sent synchronously, so `refuse` holds the answer when SendToHost returns;
// without a host it stays 0 and the change goes ahead.
bool CZuTabCtrl::SelectTab(int index) {
    ZuNmTabChanging record = {};
    record.itemId = commandId_;
    record.newIndex = index;
    record.oldIndex = current_;
    record.refuse = 0;
    SendToHost(record.hdr, ZN_TAB_CHANGING);
    if (record.refuse) return false;
    if (index == current_) return true;
    if (index < 0 || index >= PageCount()) return false;
    RepaintTab(current_);
    RepaintTab(index);
    if (CZuTab* old = Page(current_)) old->SendToWindow(WM_SHOWWINDOW, 0);
    current_ = index;
    CZuTab* page = Page(current_);
    page->SendToWindow(WM_SHOWWINDOW, 1);
    PlacePage(page);
    RequestRepaint(pageRect_);
    return true;
}

bool CZuTabCtrl::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The casts to short keep the sign of coordinates left of or above the origin. For messages
    // without a mouse position the value is meaningless and unused.
    const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    result = 0;
    switch (message) {
        case WM_WINDOWPOSCHANGED: {
            // rect_ must be updated first, as the page area is cut from it. For a control at 0,0
            // of 300 by 200 with top tabs 24 high, framepos 2 and margins of 5, the page area is
            // 5,31 to 295,195.
            if (lParam) OnWindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
            const SIZE size = TabSize();
            const ZuLook::Look look = Style();
            pageRect_ = rect_;
            if (tabAlign_ == 0)
                pageRect_.top += framePos_ + size.cy;
            else
                pageRect_.left += size.cx + framePos_;
            ::InflateRect(&pageRect_, -look.xMargin, -look.yMargin);
            for (int i = 0; i < PageCount(); ++i) PlacePage(Page(i));
            break;
        }
        case WM_LBUTTONUP: {
            const int tab = TabAt(pt);
            if (tab >= 0) SelectTab(tab);
            break;
        }
        case WM_MOUSEMOVE: {
            const int tab = TabAt(pt);
            // Either index may be -1, which RepaintTab ignores.
            if (tab != hovered_) RepaintTab(hovered_);
            RepaintTab(tab);
            hovered_ = tab;
            break;
        }
        case WM_MOUSELEAVE:
            RepaintTab(hovered_);
            hovered_ = -1;
            break;
        case WM_SHOWWINDOW:
            SetState(ZU_STATE_HIDDEN, wParam == 0);
            // Only the current page follows the control, so showing the control does not bring up
            // the other pages.
            if (CZuTab* page = Page(current_)) page->SendToWindow(WM_SHOWWINDOW, wParam);
            break;
        case WM_DESTROY:
            DestroyChildren();
            break;
        default:
            return CZuContainerWnd::HandleMessage(hwnd, message, wParam, lParam, result);
    }
    SetHandled();
    return true;
}

// Windows on a page that is not current are hidden even when `show` is true, and all are hidden
// while the control or one of its ancestors is.
void CZuTabCtrl::ShowHostedWindows(bool show) {
    const bool visible = show && IsVisible();
    for (int i = 0; i < PageCount(); ++i) Page(i)->ShowHostedWindows(visible && i == current_);
}

// Searches pages in order, each before its contents, and includes pages that are not current. With
// duplicate ids the first match wins.
CZuWindow* CZuTabCtrl::FindChildById(UINT commandId) {
    for (int i = 0; i < PageCount(); ++i) {
        CZuTab* page = Page(i);
        if (page->CommandId() == commandId) return page;
        if (CZuWindow* found = page->FindChildById(commandId)) return found;
    }
    return nullptr;
}
