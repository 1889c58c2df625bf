/*
 * Plays an ActiveX browser control for a host under test, without a real browser. One owner object
 * holds the settings, the call log and the reference count, and each COM interface is a small part
 * that forwards its IUnknown methods to that owner. A host enters through the IOleObject part and
 * reaches the others by QueryInterface, where the offer flags decide what exists. Activation
 * stores the host's in-place site, and Advise stores its event sink; deactivation and Unadvise
 * release them again. Methods that no test relies on answer E_NOTIMPL.
 */
#include "tests/dialog/FakeBrowserControl.h"

#include <mshtmhst.h>
#include <olectl.h>

#include "platform/UniqueBstr.h"

// `params` is passed with its own parentheses, so a parameter list with commas still counts as one
// macro argument.
#define FAKE_NOT_IMPLEMENTED(name, params) \
    STDMETHODIMP name params override { return E_NOTIMPL; }

namespace qortest {

// Also serves as the object's identity: a query for IUnknown on whichever part returns this one's
// pointer.
class FakeBrowserControl::OleObject final : public Part<IOleObject> {
public:
    using Part::Part;
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        // Logged before the result is decided, so a refused site appears in the list as well.
        o_.calls.push_back(site ? "SetClientSite" : "SetClientSite(null)");
        // The configured failure applies only to a real site; clearing with null works even then,
        // so a host can still let go.
        if (site && FAILED(o_.setClientSiteResult)) return o_.setClientSiteResult;
        // The reference is taken by hand because Attach takes over a pointer the caller already
        // owns. A null site leaves site_ empty.
        if (site) site->AddRef();
        o_.site_.Attach(site);
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        // The caller gets a reference of its own. With no site set the answer is S_OK and a null
        // pointer.
        if (!site) return E_POINTER;
        *site = o_.site_.Get();
        if (*site) (*site)->AddRef();
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(SetHostNames, (LPCOLESTR, LPCOLESTR))
    STDMETHODIMP Close(DWORD) override {
        o_.calls.push_back("Close");
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(SetMoniker, (DWORD, IMoniker*))
    FAKE_NOT_IMPLEMENTED(GetMoniker, (DWORD, DWORD, IMoniker**))
    FAKE_NOT_IMPLEMENTED(InitFromData, (IDataObject*, BOOL, DWORD))
    FAKE_NOT_IMPLEMENTED(GetClipboardData, (DWORD, IDataObject**))
    // Activates the way a real control does: asks its site for the in-place site and window
    // context and keeps the in-place site until it is deactivated.
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
        o_.calls.push_back("DoVerb");
        // Fails before the site is touched, so no in-place site is kept and nothing has to be
        // deactivated afterwards.
        if (FAILED(o_.doVerbResult)) return o_.doVerbResult;
        // The host must ask for in-place activation and pass its site, parent window and
        // rectangle; leaving one out fails the activation.
        if (verb != OLEIVERB_INPLACEACTIVATE || !site || !parent || !rect) return E_INVALIDARG;
        qor::ComPtr<IOleInPlaceSite> inPlace;
        HRESULT hr = site->QueryInterface(IID_IOleInPlaceSite, inPlace.PutVoid());
        if (FAILED(hr)) return hr;
        // CanInPlaceActivate says no with S_FALSE, which is a success code, so a FAILED test would
        // miss it.
        if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
        hr = inPlace->OnInPlaceActivate();
        if (FAILED(hr)) return hr;
        qor::ComPtr<IOleInPlaceFrame> frame;
        qor::ComPtr<IOleInPlaceUIWindow> document;
        RECT pos, clip;
        // The first member is the structure's size, which the caller has to fill in before
        // GetWindowContext.
        OLEINPLACEFRAMEINFO info = {sizeof(info)};
        // The position comes from the site's answer, not from `rect`, so objectRect shows what the
        // host reports. The frame and document pointers are released on return.
        hr = inPlace->GetWindowContext(frame.Put(), document.Put(), &pos, &clip, &info);
        if (FAILED(hr)) return hr;
        o_.objectRect = pos;
        // Stored as the last step: InPlaceDeactivate notifies a site only after a complete
        // activation.
        o_.inPlaceSite_ = inPlace;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(EnumVerbs, (IEnumOLEVERB**))
    FAKE_NOT_IMPLEMENTED(Update, ())
    FAKE_NOT_IMPLEMENTED(IsUpToDate, ())
    FAKE_NOT_IMPLEMENTED(GetUserClassID, (CLSID*))
    FAKE_NOT_IMPLEMENTED(GetUserType, (DWORD, LPOLESTR*))
    FAKE_NOT_IMPLEMENTED(SetExtent, (DWORD, SIZEL*))
    FAKE_NOT_IMPLEMENTED(GetExtent, (DWORD, SIZEL*))
    FAKE_NOT_IMPLEMENTED(Advise, (IAdviseSink*, DWORD*))
    FAKE_NOT_IMPLEMENTED(Unadvise, (DWORD))
    FAKE_NOT_IMPLEMENTED(EnumAdvise, (IEnumSTATDATA**))
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        // The resize flag is always reported; siteFirst adds the one that asks for SetClientSite
        // ahead of InitNew.
        if (!status) return E_POINTER;
        *status = OLEMISC_RECOMPOSEONRESIZE | (o_.siteFirst ? OLEMISC_SETCLIENTSITEFIRST : 0);
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(SetColorScheme, (LOGPALETTE*))
};

// The part a host uses to resize and deactivate the control. It changes the owner's objectRect and
// inPlaceSite_, which DoVerb filled.
class FakeBrowserControl::InPlaceObject final : public Part<IOleInPlaceObject> {
public:
    using Part::Part;
    STDMETHODIMP GetWindow(HWND* window) override {
        // The fake has no window of its own, so it clears the out pointer and fails.
        if (window) *window = nullptr;
        return E_FAIL;
    }
    FAKE_NOT_IMPLEMENTED(ContextSensitiveHelp, (BOOL))
    STDMETHODIMP InPlaceDeactivate() override {
        o_.calls.push_back("InPlaceDeactivate");
        // The site is told once per activation: the pointer is dropped after the call, so a second
        // deactivation is logged but notifies nobody.
        if (o_.inPlaceSite_) {
            o_.inPlaceSite_->OnInPlaceDeactivate();
            o_.inPlaceSite_.Reset();
        }
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(UIDeactivate, ())
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT) override {
        // A null position is refused without a log entry. The clipping rectangle is ignored.
        if (!pos) return E_POINTER;
        o_.calls.push_back("SetObjectRects");
        o_.objectRect = *pos;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(ReactivateAndUndo, ())
};

// Reached only while offerActiveObject is set; it lets a test see which keyboard messages the host
// passes on.
class FakeBrowserControl::ActiveObject final : public Part<IOleInPlaceActiveObject> {
public:
    using Part::Part;
    STDMETHODIMP GetWindow(HWND* window) override {
        if (window) *window = nullptr;
        return E_FAIL;
    }
    FAKE_NOT_IMPLEMENTED(ContextSensitiveHelp, (BOOL))
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override {
        o_.calls.push_back("TranslateAccelerator");
        // Keeps the address and not a copy, so a test may compare it but must not read through it
        // once the caller's MSG is gone.
        o_.translated = msg;
        return o_.translateResult;
    }
    FAKE_NOT_IMPLEMENTED(OnFrameWindowActivate, (BOOL))
    FAKE_NOT_IMPLEMENTED(OnDocWindowActivate, (BOOL))
    FAKE_NOT_IMPLEMENTED(ResizeBorder, (LPCRECT, IOleInPlaceUIWindow*, BOOL))
    FAKE_NOT_IMPLEMENTED(EnableModeless, (BOOL))
};

// Holds at most one sink, in the owner's sink_, where Fire finds it.
class FakeBrowserControl::Point final : public Part<IConnectionPoint> {
public:
    using Part::Part;
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(GetConnectionPointContainer, (IConnectionPointContainer**))
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        // Logged ahead of the checks, so failed attempts count as calls too.
        o_.calls.push_back("Advise");
        if (!sink || !cookie) return E_POINTER;
        if (FAILED(o_.adviseResult)) return o_.adviseResult;
        // A second sink is refused until the first is disconnected, so a host that connects twice
        // gets an error.
        if (o_.sink_) return CONNECT_E_ADVISELIMIT;
        // The sink is kept as IDispatch because Fire delivers events through Invoke. If the query
        // fails, no connection is made and the cookie is not written.
        HRESULT hr = sink->QueryInterface(IID_IDispatch, o_.sink_.PutVoid());
        if (FAILED(hr)) return hr;
        *cookie = o_.cookie_ = 0x5150;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override {
        o_.calls.push_back("Unadvise");
        // cookie_ keeps its value after a disconnect, so the check of sink_ is what rejects a
        // second Unadvise with the same cookie.
        if (!o_.sink_ || cookie != o_.cookie_) return CONNECT_E_NOCONNECTION;
        o_.sink_.Reset();
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(EnumConnections, (IEnumConnections**))
};

class FakeBrowserControl::PointContainer final : public Part<IConnectionPointContainer> {
public:
    using Part::Part;
    FAKE_NOT_IMPLEMENTED(EnumConnectionPoints, (IEnumConnectionPoints**))
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        // The browser events are the only source; other event interfaces get the standard "no
        // connection" answer.
        if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
        // Goes through the owner's QueryInterface, which adds the reference the caller has to
        // release.
        return o_.QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
    }
};

// Reached only while offerPersist is set, which it is not by default; a host then finds no state
// to initialise.
class FakeBrowserControl::Persist final : public Part<IPersistStreamInit> {
public:
    using Part::Part;
    FAKE_NOT_IMPLEMENTED(GetClassID, (CLSID*))
    FAKE_NOT_IMPLEMENTED(IsDirty, ())
    FAKE_NOT_IMPLEMENTED(Load, (LPSTREAM))
    FAKE_NOT_IMPLEMENTED(Save, (LPSTREAM, BOOL))
    FAKE_NOT_IMPLEMENTED(GetSizeMax, (ULARGE_INTEGER*))
    STDMETHODIMP InitNew() override {
        // Logged even when initNewResult is a failure, so a test can see that the host stopped
        // right after it.
        o_.calls.push_back("InitNew");
        return o_.initNewResult;
    }
};

// Only Navigate and put_RegisterAsDropTarget do something; IDispatch queries are answered with
// this part as well, though its Invoke is not implemented.
class FakeBrowserControl::Browser final : public Part<IWebBrowser2> {
public:
    using Part::Part;
    STDMETHODIMP Navigate(BSTR url, VARIANT* flags, VARIANT* frame, VARIANT* postData,
                          VARIANT* headers) override {
        o_.calls.push_back("Navigate");
        // Remembered both for the test and for Fire, which sends it back as the event's address.
        o_.navigatedTo = qor::BstrText(url);
        // An option counts as empty when its pointer is null or its variant is VT_EMPTY; a single
        // filled one among the four makes the flag false.
        auto empty = [](VARIANT* v) { return !v || v->vt == VT_EMPTY; };
        o_.navigateHadEmptyOptions = empty(flags) && empty(frame) && empty(postData) && empty(headers);
        return S_OK;
    }
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL value) override {
        // VARIANT_TRUE is -1, so the value is tested for non-zero rather than compared with 1.
        o_.calls.push_back(value ? "RegisterAsDropTarget(1)" : "RegisterAsDropTarget(0)");
        return o_.dropTargetResult;
    }

    FAKE_NOT_IMPLEMENTED(GetTypeInfoCount, (UINT*))
    FAKE_NOT_IMPLEMENTED(GetTypeInfo, (UINT, LCID, ITypeInfo**))
    FAKE_NOT_IMPLEMENTED(GetIDsOfNames, (REFIID, LPOLESTR*, UINT, LCID, DISPID*))
    FAKE_NOT_IMPLEMENTED(Invoke, (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))
    FAKE_NOT_IMPLEMENTED(GoBack, ())
    FAKE_NOT_IMPLEMENTED(GoForward, ())
    FAKE_NOT_IMPLEMENTED(GoHome, ())
    FAKE_NOT_IMPLEMENTED(GoSearch, ())
    FAKE_NOT_IMPLEMENTED(Refresh, ())
    FAKE_NOT_IMPLEMENTED(Refresh2, (VARIANT*))
    FAKE_NOT_IMPLEMENTED(Stop, ())
    FAKE_NOT_IMPLEMENTED(get_Application, (IDispatch**))
    FAKE_NOT_IMPLEMENTED(get_Parent, (IDispatch**))
    FAKE_NOT_IMPLEMENTED(get_Container, (IDispatch**))
    FAKE_NOT_IMPLEMENTED(get_Document, (IDispatch**))
    FAKE_NOT_IMPLEMENTED(get_TopLevelContainer, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(get_Type, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_Left, (LONG*))
    FAKE_NOT_IMPLEMENTED(put_Left, (LONG))
    FAKE_NOT_IMPLEMENTED(get_Top, (LONG*))
    FAKE_NOT_IMPLEMENTED(put_Top, (LONG))
    FAKE_NOT_IMPLEMENTED(get_Width, (LONG*))
    FAKE_NOT_IMPLEMENTED(put_Width, (LONG))
    FAKE_NOT_IMPLEMENTED(get_Height, (LONG*))
    FAKE_NOT_IMPLEMENTED(put_Height, (LONG))
    FAKE_NOT_IMPLEMENTED(get_LocationName, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_LocationURL, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_Busy, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(Quit, ())
    FAKE_NOT_IMPLEMENTED(ClientToWindow, (int*, int*))
    FAKE_NOT_IMPLEMENTED(PutProperty, (BSTR, VARIANT))
    FAKE_NOT_IMPLEMENTED(GetProperty, (BSTR, VARIANT*))
    FAKE_NOT_IMPLEMENTED(get_Name, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_HWND, (SHANDLE_PTR*))
    FAKE_NOT_IMPLEMENTED(get_FullName, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_Path, (BSTR*))
    FAKE_NOT_IMPLEMENTED(get_Visible, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_Visible, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_StatusBar, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_StatusBar, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_StatusText, (BSTR*))
    FAKE_NOT_IMPLEMENTED(put_StatusText, (BSTR))
    FAKE_NOT_IMPLEMENTED(get_ToolBar, (int*))
    FAKE_NOT_IMPLEMENTED(put_ToolBar, (int))
    FAKE_NOT_IMPLEMENTED(get_MenuBar, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_MenuBar, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_FullScreen, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_FullScreen, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(Navigate2, (VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*))
    FAKE_NOT_IMPLEMENTED(QueryStatusWB, (OLECMDID, OLECMDF*))
    FAKE_NOT_IMPLEMENTED(ExecWB, (OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*))
    FAKE_NOT_IMPLEMENTED(ShowBrowserBar, (VARIANT*, VARIANT*, VARIANT*))
    FAKE_NOT_IMPLEMENTED(get_ReadyState, (READYSTATE*))
    FAKE_NOT_IMPLEMENTED(get_Offline, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_Offline, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_Silent, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_Silent, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_RegisterAsBrowser, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_RegisterAsBrowser, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_RegisterAsDropTarget, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(get_TheaterMode, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_TheaterMode, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_AddressBar, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_AddressBar, (VARIANT_BOOL))
    FAKE_NOT_IMPLEMENTED(get_Resizable, (VARIANT_BOOL*))
    FAKE_NOT_IMPLEMENTED(put_Resizable, (VARIANT_BOOL))
};

// The parts only store the reference to the owner here, so passing *this before construction has
// finished is fine. They live exactly as long as the owner, whatever the reference count says.
FakeBrowserControl::FakeBrowserControl()
    : oleObject_(new OleObject(*this)),
      inPlaceObject_(new InPlaceObject(*this)),
      activeObject_(new ActiveObject(*this)),
      container_(new PointContainer(*this)),
      point_(new Point(*this)),
      browser_(new Browser(*this)),
      persist_(new Persist(*this)) {}

FakeBrowserControl::~FakeBrowserControl() {
    // Whatever a faulty host left behind goes now, before the parts it calls into.
    inPlaceSite_.Reset();
    site_.Reset();
    sink_.Reset();
    // COM interfaces have no virtual destructor, but each pointer has the exact, final type of its
    // part, so these deletes destroy the right object.
    delete oleObject_;
    delete inPlaceObject_;
    delete activeObject_;
    delete container_;
    delete point_;
    delete browser_;
    delete persist_;
}

// Returned without adding a reference; a caller that hands it on as an owned pointer must call
// AddRef first.
IUnknown* FakeBrowserControl::Unknown() { return oleObject_; }

// The one place that decides what the control supports, shared by all parts. The flags are read on
// each call, so a change takes effect with the next query.
HRESULT FakeBrowserControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM requires the same pointer for each IUnknown query, so it is tied to the part that is
    // always offered.
    if (iid == IID_IUnknown || iid == IID_IOleObject)
        *out = static_cast<IOleObject*>(oleObject_);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        *out = static_cast<IOleInPlaceObject*>(inPlaceObject_);
    else if (iid == IID_IOleInPlaceActiveObject && offerActiveObject)
        *out = static_cast<IOleInPlaceActiveObject*>(activeObject_);
    else if (iid == IID_IConnectionPointContainer && offerEvents)
        *out = static_cast<IConnectionPointContainer*>(container_);
    else if (iid == IID_IConnectionPoint && offerEvents)
        *out = static_cast<IConnectionPoint*>(point_);
    else if ((iid == IID_IWebBrowser2 || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp ||
              iid == IID_IDispatch) &&
             offerBrowser)
        *out = static_cast<IWebBrowser2*>(browser_);
    else if ((iid == IID_IPersistStreamInit || iid == IID_IPersist) && offerPersist)
        *out = static_cast<IPersistStreamInit*>(persist_);
    else
        return E_NOINTERFACE;
    // All parts share one counter, so a reference leaked through whichever interface shows up in
    // References(). A refused query has returned before this and leaves the count alone.
    AddRef();
    return S_OK;
}

HRESULT FakeBrowserControl::Fire(DISPID id) {
    // Tells a test that the host has not connected, or has already disconnected.
    if (!sink_) return E_FAIL;
    // NavigateComplete2 and NavigateError both lead with the browser and the address.
    VARIANT args[2];
    ::VariantInit(&args[0]);
    ::VariantInit(&args[1]);
    // DISPPARAMS lists arguments last to first, so args[1] is the event's first parameter, the
    // browser, and args[0] the second, the address.
    args[1].vt = VT_DISPATCH;
    // Lent without AddRef, and the variants are not cleared afterwards, so firing an event leaves
    // the reference count unchanged unless the sink keeps the pointer.
    args[1].pdispVal = browser_;
    args[0].vt = VT_BSTR;
    // Owns the string until the function returns; the variant only borrows it for the duration of
    // Invoke.
    const qor::UniqueBstr address = qor::MakeBstr(navigatedTo);
    args[0].bstrVal = address.Get();
    // Two positional arguments and no named ones.
    DISPPARAMS params = {args, nullptr, 2, 0};
    return sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                         nullptr);
}

// Takes the route a page's window.external takes: from the site to its IDocHostUIHandler, then
// GetExternal. Without a site or a handler the result is null, so a test cannot tell these cases
// from an unset object.
qor::ComPtr<IDispatch> FakeBrowserControl::SiteExternal() const {
    qor::ComPtr<IDispatch> external;
    if (!site_) return external;
    qor::ComPtr<IDocHostUIHandler> handler;
    if (FAILED(site_->QueryInterface(IID_IDocHostUIHandler, handler.PutVoid()))) return external;
    // The result code is not needed, as `external` starts out null and is filled only through this
    // call. The returned pointer owns a reference, which raises the object's count while the
    // caller keeps it.
    handler->GetExternal(external.Put());
    return external;
}

}  // namespace qortest
