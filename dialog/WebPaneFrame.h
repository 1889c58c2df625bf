// The dialog's web pane: a child window holding the system web browser. It stays hidden while
// the page loads, so that the banner below it shows, and appears only when the page has loaded
// without a navigation error.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <string>

#include "dialog/AxHostWindow.h"
#include "platform/ComPtr.h"
#include "platform/WindowImpl.h"
#include "skin/view/ZuFrameRules.h"
#include "skin/view/ZuReflectNotification.h"

class CWebPaneFrame : public qor::WindowImpl {
public:
    // The pane's control id, which the layout's holder for it names.
    static constexpr UINT kPaneId = 103;
    static constexpr UINT kHostId = 6;
    static constexpr UINT_PTR kNavigateTimer = 1;
    static constexpr UINT kNavigateDelayMs = 500;
    // Sent by the dialog's message loop with the MSG it is about to dispatch in lParam.
    static constexpr UINT kForwardMessage = ZuFrame::kForwardMessage;

    CWebPaneFrame();
    ~CWebPaneFrame() override;
    CWebPaneFrame(const CWebPaneFrame&) = delete;
    CWebPaneFrame& operator=(const CWebPaneFrame&) = delete;

    // Where the browser control comes from; set before Create (tests put a fake here).
    void SetControlFactory(CAxHostWindow::ControlFactory factory) { factory_ = std::move(factory); }

    // Creates the hidden pane as a child of `parent` and the browser inside it. A browser that
    // cannot be made leaves the pane window without one: it never appears.
    HWND Create(HWND parent);
    // Keeps the address and navigates to it shortly after.
    void SetAddress(const std::wstring& address);

    const std::wstring& Address() const { return address_; }
    bool NavigationFailed() const { return navigationFailed_; }
    HWND HostWindow() const { return host_.Hwnd(); }

    QOR_BEGIN_MSG_MAP(CWebPaneFrame)
        QOR_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        QOR_MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        QOR_MESSAGE_HANDLER(WM_PAINT, OnPaint)
        QOR_MESSAGE_HANDLER(WM_SIZE, OnSize)
        QOR_MESSAGE_HANDLER(WM_TIMER, OnTimer)
        QOR_MESSAGE_HANDLER(kForwardMessage, OnForwardMessage)
        // Drawing and colour requests of child controls go back to the control that sent them.
        if (ZuReflectNotification(hWnd, uMsg, wParam, lParam, lResult)) return true;
    QOR_END_MSG_MAP()

private:
    class EventSink;
    friend class EventSink;

    void CreateBrowser();
    void Navigate();
    void ConnectEvents();
    void DisconnectEvents();
    void OnNavigateComplete();
    void OnNavigateError();

    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnForwardMessage(UINT, WPARAM, LPARAM, BOOL&);

    CAxHostWindow host_;
    CAxHostWindow::ControlFactory factory_;
    std::wstring address_;
    bool navigationFailed_ = false;

    EventSink* sink_ = nullptr;  // owned through its COM reference count
    qor::ComPtr<IConnectionPoint> eventPoint_;
    DWORD eventCookie_ = 0;
};
