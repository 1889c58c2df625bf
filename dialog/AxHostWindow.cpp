/*
 * Brings an OLE control to life inside a window and takes it down in a fixed order. A factory
 * yields the object, a site is made on first need and kept for later controls, and object_ is
 * filled only after in-place activation succeeds. Interface queries and resizing go through
 * object_. WM_DESTROY and the destructor both run the teardown, whose two halves return at once
 * when their pointer is empty.
 */
#include "dialog/AxHostWindow.h"

namespace {
constexpr const wchar_t kHostClass[] = L"QorAxHost";
}

HRESULT CAxHostWindow::CreateByProgId(const wchar_t* progId, IUnknown** control) {
    if (!control) return E_POINTER;
    *control = nullptr;
    if (!progId) return E_INVALIDARG;
    // Not every system registers every control; ask before creating.
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(control));
}

CAxHostWindow::~CAxHostWindow() {
    DestroyControl();
    ReleaseSite();
}

HWND CAxHostWindow::Create(HWND parent, const RECT& rect, DWORD style, UINT_PTR id) {
    if (!RegisterWindowClass(kHostClass, 0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr)) return nullptr;
    return CreateWindowFor(kHostClass, parent, rect, nullptr, style, 0, id);
}

HRESULT CAxHostWindow::CreateControl(const wchar_t* progId, const ControlFactory& factory) {
    if (!IsWindow()) return E_UNEXPECTED;
    if (object_) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    if (!factory) return E_INVALIDARG;

    qor::ComPtr<IUnknown> unknown;
    HRESULT hr = factory(progId, unknown.Put());
    if (FAILED(hr)) return hr;
    if (!unknown) return E_POINTER;
    qor::ComPtr<IOleObject> object;
    hr = unknown->QueryInterface(IID_IOleObject, object.PutVoid());
    if (FAILED(hr)) return hr;
    if (!object) return E_NOINTERFACE;

    if (!site_) {
        // Attach takes over the reference that Create hands its caller, so no extra AddRef is
        // needed.
        site_.Attach(CAxHostSite::Create(Hwnd()));
        if (!site_) return E_OUTOFMEMORY;
    }
    IOleClientSite* clientSite = site_->ClientSite();

    DWORD misc = 0;
    // A control that cannot report its status is treated as having no flags, so it gets InitNew
    // first and the site afterwards.
    if (FAILED(object->GetMiscStatus(DVASPECT_CONTENT, &misc))) misc = 0;
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    bool siteSet = false;
    // From here on a failure must take the site back from the control before letting it go.
    auto fail = [&](HRESULT failure) {
        // Before the site is set there is nothing to undo in the control, and the local pointers
        // simply release it.
        if (siteSet) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
        }
        return failure;
    };

    if (siteFirst) {
        hr = object->SetClientSite(clientSite);
        if (FAILED(hr)) return hr;
        siteSet = true;
    }
    // A control that keeps state starts from a fresh one; one without persistence needs none.
    qor::ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(unknown->QueryInterface(IID_IPersistStreamInit, persist.PutVoid())) && persist) {
        hr = persist->InitNew();
        if (FAILED(hr)) return fail(hr);
    }
    if (!siteFirst) {
        hr = object->SetClientSite(clientSite);
        if (FAILED(hr)) return fail(hr);
        siteSet = true;
    }
    RECT client = {};
    ::GetClientRect(Hwnd(), &client);
    hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, Hwnd(), &client);
    if (FAILED(hr)) return fail(hr);

    // Until here object_ is empty, so a WM_SIZE arriving during activation finds no control and
    // leaves it alone.
    object_ = std::move(object);
    return S_OK;
}

HRESULT CAxHostWindow::QueryControl(REFIID iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object_) return E_FAIL;
    return object_->QueryInterface(iid, out);
}

void CAxHostWindow::SetExternalDispatch(IDispatch* external) {
    if (site_) site_->SetExternalDispatch(external);
}

void CAxHostWindow::DestroyControl() {
    if (!object_) return;
    // Emptying object_ before calling into the control makes a nested DestroyControl return at
    // once.
    qor::ComPtr<IOleObject> object = std::move(object_);
    // Teardown goes on whatever each step answers: the control must end up without our site.
    qor::ComPtr<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(object->QueryInterface(IID_IOleInPlaceObject, inPlace.PutVoid())) && inPlace) {
        inPlace->InPlaceDeactivate();
        inPlace.Reset();
    }
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
}

void CAxHostWindow::ReleaseSite() {
    if (!site_) return;
    // Detach has to come first: Reset drops this window's only pointer to a site that may live on.
    site_->Detach();
    site_.Reset();
}

LRESULT CAxHostWindow::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    qor::ComPtr<IOleInPlaceObject> inPlace;
    // Without a control QueryControl answers E_FAIL, so early size messages do nothing here.
    // Position and clip are both the full client area.
    if (SUCCEEDED(QueryControl(IID_IOleInPlaceObject, inPlace.PutVoid())) && inPlace) {
        RECT client = {};
        ::GetClientRect(Hwnd(), &client);
        inPlace->SetObjectRects(&client, &client);
    }
    return 0;
}

LRESULT CAxHostWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    // The window handle is still valid during WM_DESTROY, so the control can deactivate while its
    // parent exists.
    DestroyControl();
    ReleaseSite();
    return 0;
}
