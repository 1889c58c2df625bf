// The container side of one hosted ActiveX control: the client site, in-place site, frame,
// control site, ambient properties and browser UI handler that a control asks its host for.
// One heap object with one reference count; each interface is a small member class that hands
// QueryInterface, AddRef and Release to that object. The host window owns one reference; the
// control holds others while its client site is set.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <mshtmhst.h>

#include "platform/ComPtr.h"

class CAxHostSite {
public:
    // A new site for the host window `host`, with one reference for the caller.
    static CAxHostSite* Create(HWND host);

    HRESULT QueryInterface(REFIID iid, void** out);
    ULONG AddRef();
    ULONG Release();

    IOleClientSite* ClientSite() { return &clientSite_; }

    // Handed to the page as its external object (window.external); null for none.
    void SetExternalDispatch(IDispatch* external);
    // The host window is going: answer no more windows and drop the external object. The control
    // may still hold references to the site for a while.
    void Detach();

    // Live sites in this process, so leaks show up in tests.
    static LONG LiveCount();

private:
    explicit CAxHostSite(HWND host);
    ~CAxHostSite();
    CAxHostSite(const CAxHostSite&) = delete;
    CAxHostSite& operator=(const CAxHostSite&) = delete;

    // Hands the IUnknown part of interface I to the site object.
    template <typename I>
    class Part : public I {
    public:
        explicit Part(CAxHostSite& site) : site_(site) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            return site_.QueryInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return site_.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return site_.Release(); }

    protected:
        CAxHostSite& site_;
    };

    class ClientSitePart : public Part<IOleClientSite> {
    public:
        using Part::Part;
        STDMETHODIMP SaveObject() override;
        STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
        STDMETHODIMP GetContainer(IOleContainer** container) override;
        STDMETHODIMP ShowObject() override;
        STDMETHODIMP OnShowWindow(BOOL show) override;
        STDMETHODIMP RequestNewObjectLayout() override;
    };

    class InPlaceSitePart : public Part<IOleInPlaceSiteEx> {
    public:
        using Part::Part;
        STDMETHODIMP GetWindow(HWND* window) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
        STDMETHODIMP CanInPlaceActivate() override;
        STDMETHODIMP OnInPlaceActivate() override;
        STDMETHODIMP OnUIActivate() override;
        STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* pos,
                                      RECT* clip, OLEINPLACEFRAMEINFO* info) override;
        STDMETHODIMP Scroll(SIZE extent) override;
        STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
        STDMETHODIMP OnInPlaceDeactivate() override;
        STDMETHODIMP DiscardUndoState() override;
        STDMETHODIMP DeactivateAndUndo() override;
        STDMETHODIMP OnPosRectChange(const RECT* pos) override;
        STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override;
        STDMETHODIMP OnInPlaceDeactivateEx(BOOL noRedraw) override;
        STDMETHODIMP RequestUIActivate() override;
    };

    class FramePart : public Part<IOleInPlaceFrame> {
    public:
        using Part::Part;
        STDMETHODIMP GetWindow(HWND* window) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
        STDMETHODIMP GetBorder(RECT* border) override;
        STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR name) override;
        STDMETHODIMP InsertMenus(HMENU shared, OLEMENUGROUPWIDTHS* widths) override;
        STDMETHODIMP SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) override;
        STDMETHODIMP RemoveMenus(HMENU shared) override;
        STDMETHODIMP SetStatusText(LPCOLESTR text) override;
        STDMETHODIMP EnableModeless(BOOL enable) override;
        STDMETHODIMP TranslateAccelerator(MSG* msg, WORD id) override;
    };

    class ControlSitePart : public Part<IOleControlSite> {
    public:
        using Part::Part;
        STDMETHODIMP OnControlInfoChanged() override;
        STDMETHODIMP LockInPlaceActive(BOOL lock) override;
        STDMETHODIMP GetExtendedControl(IDispatch** control) override;
        STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
        STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override;
        STDMETHODIMP OnFocus(BOOL gotFocus) override;
        STDMETHODIMP ShowPropertyFrame() override;
    };

    // Ambient properties: the control runs in user mode; everything else takes its default.
    class AmbientPart : public Part<IDispatch> {
    public:
        using Part::Part;
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* argError) override;
    };

    // The browser's questions to its host: defaults throughout, except the external object.
    class UiHandlerPart : public Part<IDocHostUIHandler> {
    public:
        using Part::Part;
        STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* object) override;
        STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
        STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                            IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override;
        STDMETHODIMP HideUI() override;
        STDMETHODIMP UpdateUI() override;
        STDMETHODIMP EnableModeless(BOOL enable) override;
        STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
        STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
        STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
        STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
        STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
        STDMETHODIMP GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) override;
        STDMETHODIMP GetExternal(IDispatch** external) override;
        STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override;
        STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** replacement) override;
    };

    HRESULT HostWindow(HWND* window) const;

    LONG refs_ = 1;
    HWND host_;
    qor::ComPtr<IDispatch> external_;
    ClientSitePart clientSite_{*this};
    InPlaceSitePart inPlaceSite_{*this};
    FramePart frame_{*this};
    ControlSitePart controlSite_{*this};
    AmbientPart ambient_{*this};
    UiHandlerPart uiHandler_{*this};
};
