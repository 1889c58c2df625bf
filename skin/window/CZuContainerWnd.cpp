/*
 * Keeps an owned list of child windows and passes loading, placing, hit testing, painting and
 * messages down to it. A panel builds the list from the child elements of its XML element, places
 * the children on WM_WINDOWPOSCHANGED and paints them in list order. Hit testing walks the list
 * backwards, floating children first, so what was added last is found first. Nested panels repeat
 * this for their own children.
 */
#include "skin/window/CZuContainerWnd.h"

#include <tinyxml.h>

#include <cstring>

#include "skin/window/ZuWindowFactory.h"

// A direct child wins over a deeper window with the same id, even one inside an earlier container.
CZuWindow* CZuContainerWnd::FindChildById(UINT commandId) {
    for (const auto& child : children_)
        if (child->CommandId() == commandId) return child.get();
    for (const auto& child : children_) {
        if (!child->IsContainerWindow()) continue;
        if (auto* container = dynamic_cast<CZuContainerWnd*>(child.get()))
            if (CZuWindow* found = container->FindChildById(commandId)) return found;
    }
    return nullptr;
}

void CZuContainerWnd::PlaceAllChildren() {
    for (const auto& child : children_) PlaceChild(child.get());
}

RECT CZuContainerWnd::InnerRect() const {
    const ZuLook::Look look = Style();
    RECT inner = rect_;
    ::InflateRect(&inner, -look.xMargin, -look.yMargin);
    return inner;
}

// The child is offered the full inner width and height, whatever its offset. With a rectangle from
// 0 to 100 and an x-margin of 5, x is resolved from 5 within a width of 90.
void CZuContainerWnd::PlaceChild(CZuWindow* child) {
    if (!child) return;
    const RECT inner = InnerRect();
    const int width = inner.right - inner.left;
    const int height = inner.bottom - inner.top;
    WINDOWPOS wp = {};
    wp.x = ZuPosition::ResolvePosItem(child->Position().items[0], inner.left, width);
    wp.y = ZuPosition::ResolvePosItem(child->Position().items[1], inner.top, height);
    wp.cx = width;
    wp.cy = height;
    child->SendToWindow(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

CZuWindow* CZuContainerWnd::AddChild(std::unique_ptr<CZuWindow> child, const TiXmlElement* element) {
    if (!child) return nullptr;
    // Parent and host are set before the load, so that a nested panel already has a host to hand
    // to the children it creates while loading.
    child->SetParentHandle(handle_);
    child->AttachHost(host_);
    child->LoadFromXml(element);
    children_.push_back(std::move(child));
    return children_.back().get();
}

void CZuContainerWnd::DestroyChildren() {
    // Detach the list first: a child's destruction must not see a half-emptied list.
    std::vector<std::unique_ptr<CZuWindow>> old;
    old.swap(children_);
    for (auto& child : old) {
        // A nested panel answers WM_DESTROY by destroying its own children, so they go before the
        // panel that holds them.
        child->SendToWindow(WM_DESTROY);
        child.reset();
    }
}

// Without this call the children would be freed with the list and get no WM_DESTROY.
CZuPanel::~CZuPanel() { DestroyChildren(); }

bool CZuPanel::LoadFromXml(const TiXmlElement* element) {
    if (!CZuWindow::LoadFromXml(element)) return false;
    // A second load replaces the children of the first instead of adding to them.
    SendToWindow(WM_DESTROY);
    for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        // An unknown tag skips the element and everything inside it.
        AddChild(ZuWindowFactory::Create(e->Value()), e);
    }
    return true;
}

HRESULT CZuPanel::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuContainerWnd::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr)) return hr;
    if (name && std::strcmp(name, "onlydrawchild") == 0) {
        onlyDrawChildren_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

void CZuPanel::AttachHost(HWND host) {
    CZuContainerWnd::AttachHost(host);
    // AddChild gave these children the host known at that time, so a later change has to be passed
    // on.
    for (const auto& child : children_) child->AttachHost(host);
}

// With children A, B and a floating F in the list, the order tried is F, B, A. The panel answers
// with its own handle when no child is hit, and with 0 when the point is outside it.
ZuHandle CZuPanel::HitTestPoint(int x, int y) {
    const POINT pt = {x, y};
    if (!::PtInRect(&rect_, pt)) return 0;
    if (onlyDrawChildren_) return handle_;
    for (int floating = 1; floating >= 0; --floating) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            CZuWindow* child = it->get();
            if (child->IsFloating() != (floating != 0)) continue;
            if (child->HasState(ZU_STATE_HIDDEN) || child->IsTransparent()) continue;
            if (const ZuHandle hit = child->HitTestPoint(x, y)) return hit;
        }
    }
    return handle_;
}

bool CZuPanel::PaintIntoRegion(HDC dc, HRGN clip) {
    if (!CZuWindow::PaintIntoRegion(dc, clip)) return false;
    DcTextState state(dc);
    PrepareDc(state);
    for (const auto& child : children_)
        if (!child->HasState(ZU_STATE_HIDDEN)) child->PaintIntoRegion(dc, clip);
    return true;
}

bool CZuPanel::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_WINDOWPOSCHANGED:
            // The panel's own rectangle comes first, because the children's places are derived
            // from it. A null lParam just places them again.
            if (lParam) OnWindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
            PlaceAllChildren();
            break;
        case WM_DESTROY:
            DestroyChildren();
            break;
        case WM_PAINT:
            break;
        case WM_SHOWWINDOW:
            SetState(ZU_STATE_HIDDEN, wParam == 0);
            ShowHostedWindows(wParam != 0);
            break;
        case WM_MOUSEMOVE: {
            const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            for (const auto& child : children_)
                if (!child->HasState(ZU_STATE_HIDDEN) && ::PtInRect(&child->Rect(), pt))
                    child->SendToWindow(message, wParam, lParam);
            break;
        }
        default:
            return CZuContainerWnd::HandleMessage(hwnd, message, wParam, lParam, result);
    }
    SetHandled();
    return true;
}

void CZuPanel::ShowHostedWindows(bool show) {
    // A hidden panel passes false down even when asked to show, so real windows inside it stay
    // hidden.
    const bool visible = show && IsVisible();
    for (const auto& child : children_) child->ShowHostedWindows(visible);
}

bool CZuDialogButton::LoadFromXml(const TiXmlElement* element) {
    if (!CZuDialog::LoadFromXml(element)) return false;
    // Set after the load, so it overrides an "onlydrawchild" value in the element.
    onlyDrawChildren_ = 1;
    return true;
}
