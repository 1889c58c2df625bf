// A child window that hosts one ActiveX control in place, written on plain OLE: it creates the
// control, gives it a site (CAxHostSite), keeps it covering the window and tears it down before
// the window goes.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>

#include "dialog/AxHostSite.h"
#include "platform/ComPtr.h"
#include "platform/WindowImpl.h"

class CAxHostWindow : public qor::WindowImpl {
public:
    // Makes the control object for a programmatic identifier. Tests put a fake control here.
    using ControlFactory = std::function<HRESULT(const wchar_t* progId, IUnknown** control)>;
    // The usual way: the class registered for the identifier, created in process.
    static HRESULT CreateByProgId(const wchar_t* progId, IUnknown** control);

    CAxHostWindow() = default;
    ~CAxHostWindow() override;

    HWND Create(HWND parent, const RECT& rect, DWORD style, UINT_PTR id);

    // Creates the control and activates it in place over the window. On failure nothing is kept.
    HRESULT CreateControl(const wchar_t* progId, const ControlFactory& factory);
    bool HasControl() const { return static_cast<bool>(object_); }
    // Asks the control for one of its interfaces; E_FAIL when there is no control.
    HRESULT QueryControl(REFIID iid, void** out) const;

    // The page's external object; null for none.
    void SetExternalDispatch(IDispatch* external);

    // Deactivates and closes the control, clears its client site and lets it go. Also done when
    // the window is destroyed.
    void DestroyControl();

    QOR_BEGIN_MSG_MAP(CAxHostWindow)
        QOR_MESSAGE_HANDLER(WM_SIZE, OnSize)
        QOR_MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        QOR_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    QOR_END_MSG_MAP()

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    void ReleaseSite();

    qor::ComPtr<CAxHostSite> site_;
    qor::ComPtr<IOleObject> object_;
};
