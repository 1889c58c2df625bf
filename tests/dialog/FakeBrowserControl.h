// A browser control stand-in for the pane and host tests: enough of IOleObject, the in-place
// objects, the event connection point and IWebBrowser2 for a host to drive it, recording every
// call that matters in order and counting its references. The test owns the first reference; the
// object never deletes itself, so a test can check afterwards that everything was given back.
#pragma once
#include <windows.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "platform/ComPtr.h"

namespace qortest {

class FakeBrowserControl {
public:
    // What the control offers and answers; change before it is created by the host.
    bool offerBrowser = true;
    bool offerActiveObject = true;
    bool offerEvents = true;
    bool offerPersist = false;
    bool siteFirst = false;  // OLEMISC_SETCLIENTSITEFIRST
    HRESULT setClientSiteResult = S_OK;
    HRESULT initNewResult = S_OK;
    HRESULT doVerbResult = S_OK;
    HRESULT adviseResult = S_OK;
    HRESULT dropTargetResult = S_OK;
    HRESULT translateResult = S_FALSE;

    FakeBrowserControl();
    ~FakeBrowserControl();
    FakeBrowserControl(const FakeBrowserControl&) = delete;
    FakeBrowserControl& operator=(const FakeBrowserControl&) = delete;

    IUnknown* Unknown();
    // References held on the object, the test's own one included.
    LONG References() const { return refs_; }

    // Calls in order: "SetClientSite", "SetClientSite(null)", "InitNew", "DoVerb", "Advise",
    // "Unadvise", "InPlaceDeactivate", "Close", "SetObjectRects", "RegisterAsDropTarget(0)",
    // "Navigate", "TranslateAccelerator".
    std::vector<std::string> calls;
    std::wstring navigatedTo;
    bool navigateHadEmptyOptions = false;
    RECT objectRect = {};
    const MSG* translated = nullptr;

    bool HasSite() const { return static_cast<bool>(site_); }
    bool HasSink() const { return static_cast<bool>(sink_); }
    // Calls the advised sink as the browser would; E_FAIL when none is connected.
    HRESULT Fire(DISPID id);
    // The site's external object as the page would see it (null for none).
    qor::ComPtr<IDispatch> SiteExternal() const;

    HRESULT QueryInterface(REFIID iid, void** out);
    ULONG AddRef() { return static_cast<ULONG>(++refs_); }
    ULONG Release() { return static_cast<ULONG>(--refs_); }

private:
    template <typename I>
    class Part : public I {
    public:
        explicit Part(FakeBrowserControl& o) : o_(o) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return o_.QueryInterface(iid, out); }
        STDMETHODIMP_(ULONG) AddRef() override { return o_.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return o_.Release(); }

    protected:
        FakeBrowserControl& o_;
    };
    class OleObject;
    class InPlaceObject;
    class ActiveObject;
    class PointContainer;
    class Point;
    class Browser;
    class Persist;

    LONG refs_ = 1;
    qor::ComPtr<IOleClientSite> site_;
    qor::ComPtr<IOleInPlaceSite> inPlaceSite_;
    qor::ComPtr<IDispatch> sink_;
    DWORD cookie_ = 0;

    OleObject* oleObject_;
    InPlaceObject* inPlaceObject_;
    ActiveObject* activeObject_;
    PointContainer* container_;
    Point* point_;
    Browser* browser_;
    Persist* persist_;
};

}  // namespace qortest
