#include "skin/view/CZuDialogView.h"

#include <tinyxml.h>
#include <windowsx.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "platform/TextConvert.h"
#include "skin/ZuPaint.h"
#include "skin/ZuResource.h"
#include "skin/ZuValueRead.h"
#include "skin/view/ZuReflectNotification.h"
#include "skin/window/ZuLook.h"
#include "skin/window/ZuNotify.h"

namespace {

bool IsOneOf(const char* tag, std::initializer_list<const char*> tags) {
    for (const char* t : tags)
        if (std::strcmp(tag, t) == 0) return true;
    return false;
}

// Once, before the first tooltip: loads the common controls that the program's manifest names and
// registers their tooltip class, so the tool records below, sized for version 6, are accepted.
void InitTooltipControls() {
    // The static's initializer runs on the first call only. A failure is not reported: the tooltip
    // is then simply not created, and SetTip does nothing without one.
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES};
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)done;
}

// The roots have no system window, so a made-up WM_WINDOWPOSCHANGED tells them the rectangle they
// may lay themselves out in.
void SendRect(CZuWindow& root, int x, int y, int cx, int cy) {
    WINDOWPOS pos = {};
    pos.x = x;
    pos.y = y;
    pos.cx = cx;
    pos.cy = cy;
    root.SendToWindow(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// Loads one root from the first element of its name and gives it its strip of the client area.
bool LoadRoot(CZuDialog& root, const TiXmlElement* layer, const char* name, const char* posFormat) {
    const TiXmlElement* element = layer->FirstChildElement(name);
    if (!element || !root.LoadFromXml(element)) return false;
    char pos[48];
    // The height goes into the format: a header of 30 gets "0,0,-0,30" and a footer of 30 gets
    // "0,-30,-0,-0". A missing height counts as 0. The body has no format and gets a fixed
    // position.
    if (posFormat) {
        const char* height = element->Attribute("height");
        std::snprintf(pos, sizeof(pos), posFormat, height ? ZuRead::Decimal(height) : 0);
    } else {
        std::snprintf(pos, sizeof(pos), "0,0,-0,-0");
    }
    // Applied after LoadFromXml, so this strip replaces a position the element gave itself.
    root.ApplyAttribute("pos", pos, true);
    return true;
}

bool IsSet(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value && ZuRead::Decimal(value) != 0;
}

}  // namespace

CZuDialogView::CZuDialogView() = default;

CZuDialogView::~CZuDialogView() {
    // The roots cannot receive WM_DESTROY from the system, so it is sent by hand while all three
    // still exist.
    header_.SendToWindow(WM_DESTROY);
    body_.SendToWindow(WM_DESTROY);
    footer_.SendToWindow(WM_DESTROY);
}

bool CZuDialogView::LoadLayout(const std::string& xml) {
    loaded_ = false;
    frameStyle_ = kFrameStyle;
    frameExStyle_ = kFrameExStyle;
    header_.SendToWindow(WM_DESTROY);
    body_.SendToWindow(WM_DESTROY);
    footer_.SendToWindow(WM_DESTROY);
    hasHeader_ = hasBody_ = hasFooter_ = false;

    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* layer = document.Error() ? nullptr : document.FirstChildElement();
    if (!layer || std::strcmp(layer->Value(), "layer") != 0) {
        InvalidateAll();
        return false;
    }

    if (const char* frame = layer->Attribute("frame"))
        frameSkin_ = frame;
    else
        frameSkin_.clear();
    const char* title = layer->Attribute("title");
    title_ = title ? qor::FromUtf8(title) : std::wstring();
    auto decimal = [layer](const char* name) {
        const char* value = layer->Attribute(name);
        return value ? ZuRead::Decimal(value) : 0;
    };
    width_ = decimal("width");
    height_ = decimal("height");
    minWidth_ = decimal("min_width");
    minHeight_ = decimal("min_height");
    if (IsSet(layer, "appwin")) frameExStyle_ |= WS_EX_APPWINDOW;
    if (IsSet(layer, "child")) {
        frameStyle_ = (frameStyle_ & ~kChildFrameDropped) | kChildFrameStyle;
    } else {
        if (IsSet(layer, "resize")) {
            frameStyle_ |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
            resizable_ = true;
        } else {
            frameStyle_ |= WS_MINIMIZEBOX;
            resizable_ = false;
        }
        frameExStyle_ |= IsSet(layer, "noborder") ? (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)
                                                  : (WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE);
        if (IsSet(layer, "nomove")) movable_ = false;
    }

    hasHeader_ = LoadRoot(header_, layer, "header", "0,0,-0,%d");
    hasFooter_ = LoadRoot(footer_, layer, "footer", "0,-%d,-0,-0");
    hasBody_ = LoadRoot(body_, layer, "body", nullptr);

    loaded_ = true;
    if (IsWindow()) {
        LayoutRoots();
        mouse_.Forget();
    }
    return true;
}

bool CZuDialogView::LoadLayoutResource(int resourceId) {
    std::string text;
    if (!ZuResource::Load(L"xml", resourceId, text)) return false;
    return LoadLayout(text);
}

HWND CZuDialogView::CreateView(HWND parent, UINT controlId) {
    // An existing window is kept, so a second call only attaches the roots again and renews the
    // tooltip.
    if (!IsWindow()) {
        if (!CreateViewWindow(parent, controlId, title_.empty() ? nullptr : title_.c_str())) return nullptr;
    }
    header_.AttachHost(Hwnd());
    body_.AttachHost(Hwnd());
    footer_.AttachHost(Hwnd());

    if (tooltip_) ::DestroyWindow(tooltip_);
    InitTooltipControls();
    tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Hwnd(), nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (tooltip_) {
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId a window handle, so the whole view is one tool. The text callback
        // asks the parent, named in hwnd, for the text until SetTip supplies one.
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = ::GetParent(Hwnd());
        tool.uId = reinterpret_cast<UINT_PTR>(Hwnd());
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
    }
    dirty_.Reset();
    // The roots take their places as soon as the view has a size.
    if (loaded_) LayoutRoots();
    return Hwnd();
}

void CZuDialogView::ShowRealWindows() {
    if (hasHeader_) header_.ShowHostedWindows(true);
    if (hasFooter_) footer_.ShowHostedWindows(true);
    if (hasBody_) body_.ShowHostedWindows(true);
}

// Searches header, body, then footer; if an id occurs twice, the first in that order wins. Null
// when no root has it.
CZuWindow* CZuDialogView::FindItem(UINT id) {
    if (CZuWindow* found = header_.FindChildById(id)) return found;
    if (CZuWindow* found = body_.FindChildById(id)) return found;
    return footer_.FindChildById(id);
}

bool CZuDialogView::SetTextOf(UINT id, const std::wstring& text) {
    CZuWindow* item = FindItem(id);
    if (!item) return false;
    // Invalidated before and after, since the new text may change the item's rectangle: the old
    // place must be cleared and the new one drawn. SetAttributeOf does the same, for example when
    // an item moves from x 10 to x 60.
    InvalidateItem(item);
    item->SetInnerText(text);
    InvalidateItem(item);
    return true;
}

bool CZuDialogView::SetAttributeOf(UINT id, const char* name, const char* value) {
    CZuWindow* item = FindItem(id);
    if (!item || !name || !value) return false;
    InvalidateItem(item);
    item->ApplyAttribute(name, value, false);
    InvalidateItem(item);
    return true;
}

bool CZuDialogView::SetIntAttributeOf(UINT id, const char* name, int value) {
    // Room for the longest int, "-2147483648", which takes 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetAttributeOf(id, name, text);
}

bool CZuDialogView::ShowItem(UINT id, bool show) {
    CZuWindow* item = FindItem(id);
    if (!item) return false;
    item->SendToWindow(WM_SHOWWINDOW, show ? TRUE : FALSE);
    // InvalidateItem would skip an item that has just been hidden and leave its picture on screen,
    // so the rectangle is invalidated directly.
    InvalidateRectangle(item->Rect());
    return true;
}

bool CZuDialogView::IsItemShown(UINT id) {
    CZuWindow* item = FindItem(id);
    return item && !item->HasState(ZU_STATE_HIDDEN);
}

bool CZuDialogView::CheckItem(UINT id) {
    CZuWindow* item = FindItem(id);
    if (!item) return false;
    item->SetState(ZU_STATE_CHECKED, true);
    InvalidateItem(item);
    return true;
}

bool CZuDialogView::IsItemChecked(UINT id) {
    CZuWindow* item = FindItem(id);
    return item && item->HasState(ZU_STATE_CHECKED);
}

void CZuDialogView::InvalidateItem(CZuWindow* item) {
    if (item && item->IsVisible()) InvalidateRectangle(item->Rect());
}

void CZuDialogView::InvalidateRectangle(const RECT& rect) {
    // dirty_ is the union of all rectangles since the last repaint. The first one creates the
    // region and later ones are merged in. Without a window they are still collected.
    if (!dirty_) {
        dirty_.Reset(::CreateRectRgnIndirect(&rect));
    } else {
        qor::UniqueRegion add(::CreateRectRgnIndirect(&rect));
        if (add) ::CombineRgn(dirty_.Get(), dirty_.Get(), add.Get(), RGN_OR);
    }
    if (IsWindow()) ::InvalidateRect(Hwnd(), &rect, FALSE);
    needsRender_ = true;
}

void CZuDialogView::InvalidateAll() {
    // The flag is needed besides the empty region: a later InvalidateRectangle would create a
    // region again and narrow the repaint. Render drops that region while the flag is set.
    fullRedraw_ = true;
    needsRender_ = true;
    dirty_.Reset();
    // Without a window there is nothing to invalidate (a null window would mean every window).
    if (IsWindow()) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

void CZuDialogView::LayoutRoots() {
    RECT c;
    // With no window or no width the roots keep their places until the next WM_SIZE.
    if (!IsWindow() || !::GetClientRect(Hwnd(), &c) || c.right <= c.left) return;
    const int width = c.right - c.left, height = c.bottom - c.top;
    LONG headerBottom = 0;
    if (hasHeader_) {
        // The header is offered the whole client area, cuts its own strip from it, and the result
        // is read back.
        SendRect(header_, c.left, c.top, width, height);
        headerBottom = header_.Rect().bottom;
    }
    LONG footerHeight = 0;
    if (hasFooter_) {
        SendRect(footer_, c.left, c.top, width, height);
        const RECT& f = footer_.Rect();
        footerHeight = f.bottom - f.top;
        // Moves the footer so that its bottom meets the client's. In a client 300 high, a footer
        // of 40 lying at 0 to 40 goes to 0 + (300 - 40) = 260; one already at the bottom stays.
        SendRect(footer_, c.left, f.top + (c.bottom - f.bottom), width, footerHeight);
    }
    // The body gets what is left: with a header of 30 and a footer of 40 in a height of 300, it
    // starts at 30 and is 230 high.
    if (hasBody_) SendRect(body_, c.left, headerBottom, width, c.bottom - footerHeight - headerBottom);
    InvalidateAll();
}

ZuHandle CZuDialogView::HitTest(int x, int y) {
    if (hasHeader_)
        if (ZuHandle hit = header_.HitTestPoint(x, y)) return hit;
    if (hasBody_)
        if (ZuHandle hit = body_.HitTestPoint(x, y)) return hit;
    return hasFooter_ ? footer_.HitTestPoint(x, y) : 0;
}

void CZuDialogView::PressStarting() {
    ::SetCapture(Hwnd());
    // While this is set, OnLButtonDown refuses a new press. The button-up or the loss of the
    // capture clears it.
    capturing_ = true;
}

void CZuDialogView::SetTip(const std::wstring& tip) {
    if (!tooltip_) return;
    tipText_ = tip;
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // The parent and the view's handle together identify the tool, so they must match the values
    // CreateView registered.
    tool.hwnd = ::GetParent(Hwnd());
    tool.uId = reinterpret_cast<UINT_PTR>(Hwnd());
    tool.lpszText = const_cast<wchar_t*>(tipText_.c_str());
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- rendering ----

void CZuDialogView::Render(HDC target) {
    // An empty region means no clipping, so dropping it makes the paint below cover everything.
    if (fullRedraw_) {
        dirty_.Reset();
        fullRedraw_ = false;
    }
    // Without a back buffer the render waits for the WM_SIZE that makes one.
    if (!backBuffer_) return;
    BITMAP info = {};
    ::GetObjectW(backBuffer_.Get(), sizeof(info), &info);
    qor::MemoryDc memory;
    if (!memory) return;
    // Declared after the memory DC, so it is undone first and the bitmap is no longer selected
    // when the DC goes away.
    qor::SelectGuard bitmap(memory.Get(), backBuffer_.Get());
    // When nothing is stale, as after another window uncovers this one, the finished buffer is
    // only copied.
    if (needsRender_) {
        qor::SavedDc saved(memory.Get());
        ::SelectObject(memory.Get(), ZuLook::DefaultFont());
        ::SetBkMode(memory.Get(), TRANSPARENT);
        // The DC takes a copy of the region, so dirty_ may be reset while the clipping is still in
        // force.
        if (dirty_) ::SelectClipRgn(memory.Get(), dirty_.Get());
        const RECT all = {0, 0, info.bmWidth, info.bmHeight};
        // Painted from back to front: skin, roots, border. The skin covers the full rectangle, but
        // the clip region limits what changes.
        if (!frameSkin_.empty()) ZuLook::DrawSkin(frameSkin_, memory.Get(), all, 0);
        if (hasHeader_) header_.PaintIntoRegion(memory.Get(), dirty_.Get());
        if (hasBody_) body_.PaintIntoRegion(memory.Get(), dirty_.Get());
        if (hasFooter_) footer_.PaintIntoRegion(memory.Get(), dirty_.Get());
        HWND frame = ::GetParent(Hwnd());
        // A frame that is itself a child sits inside another window and gets no border.
        if (!frame || !(::GetWindowLongW(frame, GWL_STYLE) & WS_CHILD))
            DrawBorder(memory.Get(), info.bmWidth, info.bmHeight);
        dirty_.Reset();
        needsRender_ = false;
    }
    ::BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory.Get(), 0, 0, SRCCOPY);
}

// A dark outer line and a light inner line, blended over whatever the frame skin drew there.
void CZuDialogView::DrawBorder(HDC dc, int w, int h) {
    if (w < 2 || h < 2) return;
    static const struct {
        int inset;
        COLORREF colour;
        // Opacity out of 255: 0x66 is 102, about 40 percent, and 0x3F is 63, about 25 percent.
        BYTE alpha;
    } kLines[] = {{0, RGB(0, 0, 0), 0x66}, {1, RGB(255, 255, 255), 0x3F}};
    for (const auto& line : kLines) {
        // For a 100 by 50 view, the inner line has inset 1, so right is 99 and bottom is 49, and
        // its top edge runs from x 1 to 99 at y 1.
        const int i = line.inset, right = w - i, bottom = h - i;
        const RECT edges[] = {{i, i, right, i + 1},
                              {i, bottom - 1, right, bottom},
                              {i, i, i + 1, bottom},
                              {right - 1, i, right, bottom}};
        for (const RECT& edge : edges) ZuPaint::BlendSolid(dc, edge, line.colour, line.alpha);
    }
}

// ---- messages ----

LRESULT CZuDialogView::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
    backBuffer_.Reset();
    RECT c;
    ::GetClientRect(Hwnd(), &c);
    // An empty client area, as when minimized, leaves no buffer, and Render then draws nothing.
    if (c.right > 0 && c.bottom > 0) {
        // The bitmap must match the screen. A new memory DC holds a monochrome bitmap, and one
        // made compatible with it would have no colours.
        qor::WindowDc screen(nullptr);
        backBuffer_.Reset(::CreateCompatibleBitmap(screen.Get(), c.right, c.bottom));
        if (backBuffer_) {
            qor::MemoryDc memory;
            qor::SelectGuard bitmap(memory.Get(), backBuffer_.Get());
            ::FillRect(memory.Get(), &c, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        }
    }
    // Also invalidates everything, which the new buffer needs because it holds no picture yet.
    LayoutRoots();
    return 0;
}

LRESULT CZuDialogView::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    backBuffer_.Reset();
    tooltip_ = nullptr;  // owned by the view, destroyed with it
    tracking_ = capturing_ = false;
    return 0;
}

LRESULT CZuDialogView::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // A leave request is good for one WM_MOUSELEAVE, so OnMouseLeave clears the flag and the next
    // move asks again. A failed request is retried on the next move as well.
    if (!tracking_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, Hwnd(), 0};
        tracking_ = ::TrackMouseEvent(&track) != FALSE;
    }
    mouse_.Move(Hwnd(), wParam, lParam);
    return 0;
}

LRESULT CZuDialogView::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
    tracking_ = false;
    mouse_.Leave(Hwnd());
    return 0;
}

LRESULT CZuDialogView::OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    HWND frame = ::GetParent(Hwnd());
    if (hasHeader_) {
        CZuWindow* inHeader = FindWindowByHandle(header_.HitTestPoint(x, y));
        // A header item that is not one of these controls acts as a caption. Controls, and the
        // whole header of a child frame, fall through to the normal press.
        if (inHeader &&
            !IsOneOf(inHeader->GetTagName(), {"button", "imgbtn", "dlgbtn", "tabctrl", "link", "check"}) &&
            !(frameStyle_ & WS_CHILD)) {
            // SC_MOVE with HTCAPTION starts the system's own drag loop, and the call returns when
            // the drag ends. An unmovable or minimized frame stays put, but the press is still
            // used up.
            if (frame && !::IsIconic(frame) && movable_)
                ::SendMessageW(frame, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
            return 0;
        }
    }
    // A press while the capture is still held is refused (see OnCaptureChanged).
    if (!capturing_) mouse_.Press(Hwnd(), wParam, lParam);
    return 0;
}

LRESULT CZuDialogView::OnLButtonUp(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    ::SetFocus(Hwnd());
    if (capturing_) {
        capturing_ = false;  // before the release: WM_CAPTURECHANGED may come back to us
        ::ReleaseCapture();
    }
    // Runs last, so whatever a click sets off finds the mouse capture already released.
    mouse_.Release(Hwnd(), wParam, lParam);
    return 0;
}

// The capture taken away mid-press (another window captured the mouse, the frame lost the
// activation): the button-up may never come here, and a press still marked as capturing would
// refuse every later one.
LRESULT CZuDialogView::OnCaptureChanged(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // lParam names the window that gains the capture. If it is the view itself, the press goes on.
    if (reinterpret_cast<HWND>(lParam) != Hwnd()) capturing_ = false;
    return 0;
}

LRESULT CZuDialogView::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (!hasHeader_) return 0;
    CZuWindow* window = FindWindowByHandle(header_.HitTestPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    // Only a resizable frame reacts, and buttons and links keep their double click. The frame then
    // switches between maximized and restored.
    if (!window || IsOneOf(window->GetTagName(), {"button", "imgbtn", "link"}) || !resizable_) return 0;
    HWND frame = ::GetParent(Hwnd());
    if (frame)
        ::SendMessageW(frame, WM_SYSCOMMAND,
                       ::IsZoomed(frame) ? (SC_RESTORE | HTCAPTION) : (SC_MAXIMIZE | HTCAPTION), 0);
    return 0;
}

LRESULT CZuDialogView::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) {
    if (CZuWindow* hovered = FindWindowByHandle(mouse_.Hover())) {
        // Returning 0 lets the hosted system window choose its own cursor; returning 1 would stop
        // it from being asked. A disabled item, or none, gets the arrow.
        if (std::strcmp(hovered->GetTagName(), "realwnd") == 0) return 0;
        if (!hovered->IsDisabled()) {
            hovered->ApplyCursor();
            return 1;
        }
    }
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return 1;
}

LRESULT CZuDialogView::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
    // The view has nothing to type into itself; a real child that takes input gets the focus.
    HWND first = ::GetNextDlgTabItem(Hwnd(), nullptr, FALSE);
    // With no starting control, the search gives the first tab stop. The checks keep the view from
    // focusing itself again or a window that is not inside it.
    if (first && first != Hwnd() && ::IsChild(Hwnd(), first)) ::SetFocus(first);
    return 0;
}

// Keys the view has no use for go to the frame, which owns Esc and Enter.
LRESULT CZuDialogView::OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
    HWND frame = ::GetParent(Hwnd());
    return frame ? ::SendMessageW(frame, message, wParam, lParam) : 0;
}

LRESULT CZuDialogView::OnNotify(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == ZN_INVALIDATE_RECT) {
        InvalidateRectangle(reinterpret_cast<ZuNmInvalidateRect*>(hdr)->rect);
        return 0;
    }
    // The constant is negative while the code is unsigned, hence the cast. The control's answer
    // must go back to the sender, since it steers the drawing; if there is no control to ask, 0
    // means default drawing.
    if (hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        LRESULT result = 0;
        ZuReflectNotification(Hwnd(), message, wParam, lParam, result);
        return result;
    }
    return ::SendMessageW(::GetParent(Hwnd()), message, wParam, lParam);
}

LRESULT CZuDialogView::ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam, BOOL&) {
    return ::SendMessageW(::GetParent(Hwnd()), message, wParam, lParam);
}
