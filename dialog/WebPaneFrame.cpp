/*
 * Hosts the system browser in a child window that stays hidden until a navigation completes with
 * no error recorded. Create makes the pane, then the host window, the control and the event
 * connection. SetAddress stores an address and starts a timer whose handler navigates to it.
 * Browser events return through a separate sink object and set or test navigationFailed_, which
 * decides whether the windows are shown. Teardown cuts the sink off before it destroys the host
 * window.
 */
#include "dialog/WebPaneFrame.h"

#include <exdisp.h>
#include <exdispid.h>

#include <new>

#include "platform/GdiGuards.h"
#include "platform/UniqueBstr.h"

namespace {
constexpr const wchar_t kPaneClass[] = L"QorWebPane";
constexpr const wchar_t kBrowserProgId[] = L"Shell.Explorer";
// What shows where the browser is hidden.
constexpr COLORREF kBackground = RGB(255, 255, 255);
}  // namespace

// The browser's event sink. A COM object of its own, so that a browser still holding it after
// the pane is gone meets a sink with no pane behind it rather than a dead object.
class CWebPaneFrame::EventSink final : public IDispatch {
public:
    explicit EventSink(CWebPaneFrame* pane) : pane_(pane) {}
    // From here on Invoke still answers S_OK but does nothing, so the browser may keep its
    // reference for longer than the pane lives.
    void Orphan() { pane_ = nullptr; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The browser's event interface is a dispatch interface whose events arrive through
        // Invoke, so one IDispatch pointer answers for all three ids.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_DWebBrowserEvents2)
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because refs_ no longer exists after the delete.
        const LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (!pane_) return S_OK;
        if (id == DISPID_NAVIGATECOMPLETE2)
            pane_->OnNavigateComplete();
        else if (id == DISPID_NAVIGATEERROR)
            pane_->OnNavigateError();
        return S_OK;
    }

private:
    // Private, so that the sink can only live on the heap and end through Release.
    ~EventSink() = default;
    // Starts at the creator's own reference, which ConnectEvents hands to sink_ or releases when
    // Advise fails.
    LONG refs_ = 1;
    CWebPaneFrame* pane_;
};

CWebPaneFrame::CWebPaneFrame() : factory_(&CAxHostWindow::CreateByProgId) {}

CWebPaneFrame::~CWebPaneFrame() { DisconnectEvents(); }

HWND CWebPaneFrame::Create(HWND parent) {
    // A second call while the window exists returns null, not the existing handle.
    if (Hwnd()) return nullptr;
    if (!RegisterWindowClass(kPaneClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                             ::LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)))
        return nullptr;
    // The dialog view's holder for this id moves the pane into its place.
    const RECT none = {0, 0, 0, 0};
    // No WS_VISIBLE here or on the host window: OnNavigateComplete has to show both.
    if (!CreateWindowFor(kPaneClass, parent, none, nullptr, WS_CHILD, 0, kPaneId)) return nullptr;
    CreateBrowser();
    return Hwnd();
}

void CWebPaneFrame::CreateBrowser() {
    RECT client = {};
    ::GetClientRect(Hwnd(), &client);
    if (!host_.Create(Hwnd(), client, WS_CHILD | WS_CLIPCHILDREN, kHostId)) return;
    if (FAILED(host_.CreateControl(kBrowserProgId, factory_))) return;
    // Connected before the first navigation, so that its completion or error is not missed.
    ConnectEvents();
    // An address set before the window existed could start no timer, so it is navigated to here.
    if (!address_.empty()) Navigate();
}

// Every early return leaves a pane without events. It then stays hidden even if the page loads,
// because only OnNavigateComplete shows it.
void CWebPaneFrame::ConnectEvents() {
    qor::ComPtr<IConnectionPointContainer> container;
    if (FAILED(host_.QueryControl(IID_IConnectionPointContainer, container.PutVoid())) || !container) return;
    qor::ComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Put())) || !point) return;
    EventSink* sink = new (std::nothrow) EventSink(this);
    if (!sink) return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(sink, &cookie))) {
        sink->Orphan();
        sink->Release();
        return;
    }
    sink_ = sink;
    eventPoint_ = std::move(point);
    eventCookie_ = cookie;
}

// Each half clears what it has released, so the destructor can call this again after OnDestroy
// without effect.
void CWebPaneFrame::DisconnectEvents() {
    if (eventPoint_) {
        // A failed Unadvise leaves the browser holding the sink; orphaned below, it does no harm.
        eventPoint_->Unadvise(eventCookie_);
        eventPoint_.Reset();
        eventCookie_ = 0;
    }
    if (sink_) {
        sink_->Orphan();
        sink_->Release();
        sink_ = nullptr;
    }
}

void CWebPaneFrame::SetAddress(const std::wstring& address) {
    address_ = address;
    navigationFailed_ = false;
    // Setting the same timer again restarts it: a second address 300 ms after the first gives one
    // navigation, to the second address, at about 800 ms.
    if (IsWindow()) ::SetTimer(Hwnd(), kNavigateTimer, kNavigateDelayMs, nullptr);
}

void CWebPaneFrame::Navigate() {
    qor::ComPtr<IWebBrowser2> browser;
    if (FAILED(host_.QueryControl(IID_IWebBrowser2, browser.PutVoid())) || !browser) return;
    // Files dropped on the pane must not open in it. A browser that refuses is still navigated:
    // the page matters more than the drop.
    browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    const qor::UniqueBstr url = qor::MakeBstr(address_);
    if (!url) return;
    // One empty variant stands for the four optional arguments: flags, target frame, post data and
    // headers. It owns nothing, so it needs no clearing.
    VARIANT empty;
    ::VariantInit(&empty);
    browser->Navigate(url.Get(), &empty, &empty, &empty, &empty);
}

void CWebPaneFrame::OnNavigateComplete() {
    // The flag holds until the next SetAddress, so a completion that follows an error does not
    // bring the pane up.
    if (navigationFailed_) return;
    // The host goes first, so that the browser is already in place when the pane itself appears.
    if (host_.IsWindow()) ::ShowWindow(host_.Hwnd(), SW_SHOW);
    if (IsWindow()) ::ShowWindow(Hwnd(), SW_SHOW);
}

void CWebPaneFrame::OnNavigateError() { navigationFailed_ = true; }

// A parent gets WM_DESTROY before its children are destroyed, so the host window is still there.
// The sink is disconnected first, so no event from the closing browser reaches the pane.
LRESULT CWebPaneFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = FALSE;
    ::KillTimer(Hwnd(), kNavigateTimer);
    host_.SetExternalDispatch(nullptr);
    DisconnectEvents();
    if (host_.IsWindow()) ::DestroyWindow(host_.Hwnd());
    return 0;
}

LRESULT CWebPaneFrame::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    // Taken even when nothing is drawn, since an update region that is not validated brings
    // WM_PAINT back. The fill is the pane's only background, as OnEraseBackground just answers 1.
    qor::PaintDc dc(Hwnd());
    if (dc.Get() && !(host_.IsWindow() && ::IsWindowVisible(host_.Hwnd()))) {
        RECT client = {};
        ::GetClientRect(Hwnd(), &client);
        qor::FillSolid(dc.Get(), client, kBackground);
    }
    return 0;
}

LRESULT CWebPaneFrame::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
    // WM_SIZE can arrive before the host has been created or after its creation failed.
    if (host_.IsWindow()) {
        RECT client = {};
        ::GetClientRect(Hwnd(), &client);
        ::MoveWindow(host_.Hwnd(), 0, 0, client.right, client.bottom, TRUE);
    }
    return 0;
}

LRESULT CWebPaneFrame::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    // Window timers repeat, so killing this one below makes it fire once per SetAddress.
    if (wParam != kNavigateTimer) {
        handled = FALSE;
        return 0;
    }
    ::KillTimer(Hwnd(), kNavigateTimer);
    Navigate();
    return 0;
}

LRESULT CWebPaneFrame::OnForwardMessage(UINT, WPARAM, LPARAM lParam, BOOL&) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (!msg) return 0;
    qor::ComPtr<IOleInPlaceActiveObject> active;
    if (FAILED(host_.QueryControl(IID_IOleInPlaceActiveObject, active.PutVoid())) || !active) return 0;
    // 1 means the browser has used the message as one of its own keys; 0 covers a message it did
    // not want and a missing browser.
    return active->TranslateAccelerator(msg) == S_OK ? 1 : 0;
}
