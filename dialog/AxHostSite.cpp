/*
 * Gives an embedded ActiveX control the site it expects from its container, as one COM object
 * whose interfaces are separate member parts. QueryInterface picks the part, while the reference
 * count, the host window and the external dispatch object belong to the site and are shared by the
 * parts. Most callbacks are answered with a fixed result; the ones that matter report the host
 * window, the area to fill, run mode and the external object. Detach cuts the site off from its
 * window, after which a control that still holds references gets failures or refusals from the
 * window queries instead of a stale handle.
 */
#include "dialog/AxHostSite.h"

#include <olectl.h>

#include <new>

namespace {
// Raised by the constructor and lowered by the destructor; a count that stays above zero means
// that somebody still holds a reference to a site.
LONG g_liveSites = 0;
}

// Returns null when memory runs out instead of throwing, so the caller has to test the result.
CAxHostSite* CAxHostSite::Create(HWND host) { return new (std::nothrow) CAxHostSite(host); }

// The window handle is borrowed: the site does not destroy it, and Detach is what makes the site
// forget it.
CAxHostSite::CAxHostSite(HWND host) : host_(host) { ::InterlockedIncrement(&g_liveSites); }
CAxHostSite::~CAxHostSite() { ::InterlockedDecrement(&g_liveSites); }

LONG CAxHostSite::LiveCount() { return g_liveSites; }

// Each part has its own vtable, so the cast must name the exact interface. Base interfaces are
// served by a derived one: IOleWindow, for instance, gets the in-place site rather than the frame,
// which also derives from it. IUnknown has to yield the same pointer on every call, since COM
// compares objects by it; here that is the client site part.
HRESULT CAxHostSite::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite*>(&clientSite_);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx)
        *out = static_cast<IOleInPlaceSiteEx*>(&inPlaceSite_);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
        *out = static_cast<IOleInPlaceFrame*>(&frame_);
    else if (iid == IID_IOleControlSite)
        *out = static_cast<IOleControlSite*>(&controlSite_);
    else if (iid == IID_IDispatch)
        *out = static_cast<IDispatch*>(&ambient_);
    else if (iid == IID_IDocHostUIHandler)
        *out = static_cast<IDocHostUIHandler*>(&uiHandler_);
    else
        return E_NOINTERFACE;
    // Counted on the whole site, because the pointer handed out leads into one of its members.
    AddRef();
    return S_OK;
}

ULONG CAxHostSite::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG CAxHostSite::Release() {
    // Kept in a local, since refs_ no longer exists once the object has deleted itself.
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// The new reference is taken before the holder lets go of the old one, so setting the object
// already held cannot destroy it in between. Null clears the holder.
void CAxHostSite::SetExternalDispatch(IDispatch* external) {
    if (external) external->AddRef();
    external_.Attach(external);
}

// The site can outlive its window while the control keeps references. Releasing the external
// object here also breaks a cycle in which that object keeps the control, and so the site, alive.
void CAxHostSite::Detach() {
    host_ = nullptr;
    external_.Reset();
}

// Serves GetWindow of both the in-place site and the frame. After Detach it stores null and
// returns E_FAIL.
HRESULT CAxHostSite::HostWindow(HWND* window) const {
    if (!window) return E_POINTER;
    *window = host_;
    return host_ ? S_OK : E_FAIL;
}

// --- IOleClientSite ---

HRESULT CAxHostSite::ClientSitePart::SaveObject() { return E_NOTIMPL; }
HRESULT CAxHostSite::ClientSitePart::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}
HRESULT CAxHostSite::ClientSitePart::GetContainer(IOleContainer** container) {
    if (container) *container = nullptr;
    // Tells the control that its site belongs to no container it could enumerate.
    return E_NOINTERFACE;
}
HRESULT CAxHostSite::ClientSitePart::ShowObject() { return S_OK; }
HRESULT CAxHostSite::ClientSitePart::OnShowWindow(BOOL) { return S_OK; }
HRESULT CAxHostSite::ClientSitePart::RequestNewObjectLayout() { return E_NOTIMPL; }

// --- IOleInPlaceSiteEx ---

HRESULT CAxHostSite::InPlaceSitePart::GetWindow(HWND* window) { return site_.HostWindow(window); }
HRESULT CAxHostSite::InPlaceSitePart::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// S_FALSE refuses activation once the window is gone.
HRESULT CAxHostSite::InPlaceSitePart::CanInPlaceActivate() { return site_.host_ ? S_OK : S_FALSE; }
HRESULT CAxHostSite::InPlaceSitePart::OnInPlaceActivate() { return S_OK; }
HRESULT CAxHostSite::InPlaceSitePart::OnUIActivate() { return S_OK; }

HRESULT CAxHostSite::InPlaceSitePart::GetWindowContext(IOleInPlaceFrame** frame,
                                                       IOleInPlaceUIWindow** document, RECT* pos, RECT* clip,
                                                       OLEINPLACEFRAMEINFO* info) {
    // Both pointers are cleared before any check, so a caller never finds a stale interface
    // pointer after a failure.
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    if (!frame || !document || !pos || !clip || !info) return E_POINTER;
    HWND host = site_.host_;
    // Position and clip are both the full client area: a client area of 400 by 300 gives 0, 0,
    // 400, 300 for each.
    if (!host || !::GetClientRect(host, pos)) return E_FAIL;
    *clip = *pos;
    // The host window is its own frame; there is no separate document window.
    *frame = &site_.frame_;
    // The frame is a member of the site, so the reference the caller receives is counted here.
    site_.AddRef();
    info->cb = sizeof(*info);
    info->fMDIApp = FALSE;
    // The top-level window above the host, unlike the frame's own GetWindow, which reports the
    // host itself.
    info->hwndFrame = ::GetAncestor(host, GA_ROOT);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

HRESULT CAxHostSite::InPlaceSitePart::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT CAxHostSite::InPlaceSitePart::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT CAxHostSite::InPlaceSitePart::OnInPlaceDeactivate() { return S_OK; }
HRESULT CAxHostSite::InPlaceSitePart::DiscardUndoState() { return S_OK; }
HRESULT CAxHostSite::InPlaceSitePart::DeactivateAndUndo() { return S_OK; }

// The control asks for a new place; it keeps covering the host window, which the host's own
// WM_SIZE passes on.
HRESULT CAxHostSite::InPlaceSitePart::OnPosRectChange(const RECT* pos) { return pos ? S_OK : E_POINTER; }

HRESULT CAxHostSite::InPlaceSitePart::OnInPlaceActivateEx(BOOL* noRedraw, DWORD) {
    // FALSE tells the control that it must redraw itself on activation.
    if (noRedraw) *noRedraw = FALSE;
    return S_OK;
}
HRESULT CAxHostSite::InPlaceSitePart::OnInPlaceDeactivateEx(BOOL) { return S_OK; }
HRESULT CAxHostSite::InPlaceSitePart::RequestUIActivate() { return site_.host_ ? S_OK : S_FALSE; }

// --- IOleInPlaceFrame ---

HRESULT CAxHostSite::FramePart::GetWindow(HWND* window) { return site_.HostWindow(window); }
HRESULT CAxHostSite::FramePart::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// The host offers no room for toolbars around the control, whether it asks for the border or
// requests a part of it.
HRESULT CAxHostSite::FramePart::GetBorder(RECT*) { return INPLACE_E_NOTOOLSPACE; }
HRESULT CAxHostSite::FramePart::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
HRESULT CAxHostSite::FramePart::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
// Keyboard messages reach the control through its own IOleInPlaceActiveObject, asked for when
// needed, so the frame keeps no reference here.
HRESULT CAxHostSite::FramePart::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
HRESULT CAxHostSite::FramePart::InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) { return E_NOTIMPL; }
HRESULT CAxHostSite::FramePart::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT CAxHostSite::FramePart::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT CAxHostSite::FramePart::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT CAxHostSite::FramePart::EnableModeless(BOOL) { return S_OK; }
HRESULT CAxHostSite::FramePart::TranslateAccelerator(MSG*, WORD) { return S_FALSE; }

// --- IOleControlSite ---

HRESULT CAxHostSite::ControlSitePart::OnControlInfoChanged() { return S_OK; }
HRESULT CAxHostSite::ControlSitePart::LockInPlaceActive(BOOL) { return S_OK; }
HRESULT CAxHostSite::ControlSitePart::GetExtendedControl(IDispatch** control) {
    if (control) *control = nullptr;
    return E_NOTIMPL;
}
HRESULT CAxHostSite::ControlSitePart::TransformCoords(POINTL*, POINTF*, DWORD) { return E_NOTIMPL; }
// S_FALSE means the keystroke was not handled here, so processing stays with the control.
HRESULT CAxHostSite::ControlSitePart::TranslateAccelerator(MSG*, DWORD) { return S_FALSE; }
HRESULT CAxHostSite::ControlSitePart::OnFocus(BOOL) { return S_OK; }
HRESULT CAxHostSite::ControlSitePart::ShowPropertyFrame() { return E_NOTIMPL; }

// --- ambient properties ---

HRESULT CAxHostSite::AmbientPart::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    // Zero announces that there is no type information, which matches the refusal in GetTypeInfo.
    return S_OK;
}
HRESULT CAxHostSite::AmbientPart::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}
// Names are not resolved, so a caller must already know the DISPID, as controls do for the
// standard ambient properties.
HRESULT CAxHostSite::AmbientPart::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT CAxHostSite::AmbientPart::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                         EXCEPINFO*, UINT*) {
    // Tested as a bit, so a call that combines method and property get (1 | 2 = 3) passes as well.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // User mode tells the control that it is running, not being edited in a designer.
    if (id == DISPID_AMBIENT_USERMODE) {
        if (!result) return E_POINTER;
        ::VariantInit(result);
        result->vt = VT_BOOL;
        // VARIANT_TRUE is -1; a plain 1 would not be a proper VARIANT_BOOL.
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    }
    // For other ambient properties the control falls back on its own defaults.
    return DISP_E_MEMBERNOTFOUND;
}

// --- IDocHostUIHandler ---

HRESULT CAxHostSite::UiHandlerPart::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }
HRESULT CAxHostSite::UiHandlerPart::GetHostInfo(DOCHOSTUIINFO* info) {
    if (!info) return E_POINTER;
    info->cbSize = sizeof(*info);
    // No flags: the browser control keeps its standard borders, scroll bars and behaviour.
    info->dwFlags = 0;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
}
HRESULT CAxHostSite::UiHandlerPart::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                           IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
    // S_FALSE says that the host shows no interface of its own, so the browser control uses its
    // own.
    return S_FALSE;
}
HRESULT CAxHostSite::UiHandlerPart::HideUI() { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::UpdateUI() { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::EnableModeless(BOOL) { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT CAxHostSite::UiHandlerPart::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }
HRESULT CAxHostSite::UiHandlerPart::GetOptionKeyPath(LPOLESTR* key, DWORD) {
    if (key) *key = nullptr;
    // With no key given, the browser control reads its settings from the default registry
    // location.
    return S_FALSE;
}
HRESULT CAxHostSite::UiHandlerPart::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
    if (replacement) *replacement = nullptr;
    // The control goes on using its own drop target.
    return E_NOTIMPL;
}
// Supplies the object that page script sees as window.external. S_FALSE with a null pointer means
// there is none, as before SetExternalDispatch or after Detach; otherwise the caller owns the
// added reference and must release it.
HRESULT CAxHostSite::UiHandlerPart::GetExternal(IDispatch** external) {
    if (!external) return E_POINTER;
    *external = site_.external_.Get();
    if (!*external) return S_FALSE;
    (*external)->AddRef();
    return S_OK;
}
HRESULT CAxHostSite::UiHandlerPart::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
    if (translated) *translated = nullptr;
    // Navigation continues with the address unchanged.
    return S_FALSE;
}
HRESULT CAxHostSite::UiHandlerPart::FilterDataObject(IDataObject*, IDataObject** replacement) {
    if (replacement) *replacement = nullptr;
    // The control's original data object stays in use.
    return S_FALSE;
}
