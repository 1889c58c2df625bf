// The web pane over the system's real browser control: created with its ids, navigated, and no
// install prompt or other window on the way. (This browser keeps no drop-target setting to read
// back; the switch is held by the tests over the fake control.) The browser here has no
// page engine: every navigation ends in NavigateError, which must reach the pane through its
// event sink and keep it hidden.
#include "dialog/WebPaneFrame.h"

#include <exdisp.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "tests/dialog/PaneTestSupport.h"
#include "tests/support/TestServers.h"

namespace qortest {

namespace {

// An address on loopback where nothing listens.
std::wstring ClosedLoopbackAddress() {
    return L"http://127.0.0.1:" + std::to_wstring(qortest::PortBase() + 49) + L"/member/pane.html";
}

struct RealBrowserFixture : ::testing::Test {
    qortest::ParentWindow view{490, 325};
    std::unique_ptr<CWebPaneFrame> pane = std::make_unique<CWebPaneFrame>();
    qor::ComPtr<IUnknown> control;  // what the host created, kept to look at it
    LONG sitesBefore = CAxHostSite::LiveCount();

    HWND MakePane() {
        pane->SetControlFactory([this](const wchar_t* progId, IUnknown** out) {
            HRESULT hr = CAxHostWindow::CreateByProgId(progId, out);
            if (SUCCEEDED(hr) && *out) {
                (*out)->AddRef();
                control.Attach(*out);
            }
            return hr;
        });
        return pane->Create(view.Hwnd());
    }
    qor::ComPtr<IWebBrowser2> Browser() {
        qor::ComPtr<IWebBrowser2> browser;
        if (control) control->QueryInterface(IID_IWebBrowser2, browser.PutVoid());
        return browser;
    }
};

TEST_F(RealBrowserFixture, TheSystemBrowserIsHostedWithThePaneAndHostIds) {
    HWND hwnd = MakePane();
    ASSERT_TRUE(hwnd);
    ASSERT_TRUE(control) << "Shell.Explorer could not be created";
    EXPECT_TRUE(Browser());
    EXPECT_EQ(hwnd, ::GetDlgItem(view.Hwnd(), 103));
    HWND host = ::GetDlgItem(hwnd, 6);
    ASSERT_TRUE(host);
    EXPECT_EQ(host, pane->HostWindow());
    EXPECT_FALSE(HasStyle(hwnd, WS_VISIBLE));
    EXPECT_FALSE(HasStyle(host, WS_VISIBLE));
}

TEST_F(RealBrowserFixture, NavigatingPromptsNothingAndAFailedPageLeavesThePaneHidden) {
    for (const std::wstring& address : {ClosedLoopbackAddress(), std::wstring(L"about:blank")}) {
        SCOPED_TRACE(std::string(address.begin(), address.end()));
        const std::set<HWND> before = qortest::VisibleTopLevelWindows();
        pane = std::make_unique<CWebPaneFrame>();
        control.Reset();
        ASSERT_TRUE(MakePane());
        ASSERT_TRUE(control);
        ::SetWindowPos(pane->Hwnd(), nullptr, 11, 71, 468, 158, SWP_NOZORDER);
        pane->SetAddress(address);
        // The error event is the browser's answer to the pane's navigation.
        EXPECT_TRUE(qortest::PumpUntil([&] { return pane->NavigationFailed(); }, 5000));
        // Time for a late prompt or a late completion to turn up.
        qortest::PumpFor(1000);

        EXPECT_EQ(before, qortest::VisibleTopLevelWindows()) << "a window appeared while navigating";
        EXPECT_FALSE(HasStyle(pane->Hwnd(), WS_VISIBLE));
        EXPECT_FALSE(HasStyle(pane->HostWindow(), WS_VISIBLE));
    }
}

TEST_F(RealBrowserFixture, DestroyingThePaneReleasesTheSystemBrowser) {
    ASSERT_TRUE(MakePane());
    pane->SetAddress(L"about:blank");
    qortest::PumpFor(800);
    HWND host = pane->HostWindow();
    ::DestroyWindow(pane->Hwnd());
    EXPECT_FALSE(::IsWindow(host));
    qortest::PumpFor(200);
    EXPECT_EQ(sitesBefore, CAxHostSite::LiveCount());
    // Only this test's own reference is left on the control.
    control->AddRef();
    EXPECT_EQ(1u, control->Release());
}

}  // namespace

}  // namespace qortest
