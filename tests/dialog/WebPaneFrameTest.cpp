// The web pane over a fake browser control: creation, the delayed navigation, the two events,
// painting, sizing, keyboard forwarding and what it gives back when it goes.
#include "dialog/WebPaneFrame.h"

#include <exdispid.h>
#include <olectl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/dialog/FakeBrowserControl.h"
#include "tests/dialog/PaneTestSupport.h"

namespace qortest {

namespace {

using Calls = std::vector<std::string>;

// The view and the fake control stand before the pane, so they outlive it. One fake serves each
// pane a test makes, which means its call list and settings carry over until the test changes
// them.
struct PaneFixture : ::testing::Test {
    qortest::ParentWindow view;
    FakeBrowserControl fake;
    std::unique_ptr<CWebPaneFrame> pane = std::make_unique<CWebPaneFrame>();
    // The count covers the whole process, so the tests compare it with this starting value and not
    // with zero.
    LONG sitesBefore = CAxHostSite::LiveCount();

    HWND MakePane() {
        pane->SetControlFactory([this](const wchar_t* progId, IUnknown** out) {
            // Any other control name is refused, so a successful creation also proves which one
            // was asked for. The reference added below belongs to the caller, as COM requires of
            // an out parameter.
            if (std::wstring(progId) != L"Shell.Explorer") return REGDB_E_CLASSNOTREG;
            *out = fake.Unknown();
            (*out)->AddRef();
            return S_OK;
        });
        return pane->Create(view.Hwnd());
    }
    // Looks at the calls since the list was last cleared, not at the life of the fake.
    bool Navigated() const { return std::count(fake.calls.begin(), fake.calls.end(), "Navigate") > 0; }
    // Reads the style bit, because IsWindowVisible would also depend on whether the parent is
    // shown.
    bool PaneShown() const { return HasStyle(pane->Hwnd(), WS_VISIBLE); }
    bool HostShown() const { return HasStyle(pane->HostWindow(), WS_VISIBLE); }
};

TEST_F(PaneFixture, CreatesAHiddenPaneAndHostWithTheirIdsAndABlankBrowser) {
    HWND hwnd = MakePane();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(hwnd, ::GetDlgItem(view.Hwnd(), 103));
    // The mask includes WS_VISIBLE and WS_POPUP, so equality with WS_CHILD alone also proves that
    // both are absent.
    EXPECT_EQ(WS_CHILD,
              static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE | WS_POPUP));
    EXPECT_EQ(0, ::GetWindowLongW(hwnd, GWL_EXSTYLE));

    HWND host = ::GetDlgItem(hwnd, 6);
    ASSERT_TRUE(host);
    EXPECT_EQ(host, pane->HostWindow());
    EXPECT_TRUE(HasStyle(host, WS_CHILD | WS_CLIPCHILDREN));
    EXPECT_FALSE(HostShown());

    EXPECT_TRUE(fake.HasSite());
    EXPECT_TRUE(fake.HasSink());
    EXPECT_FALSE(fake.SiteExternal());
    // Creating the pane loads nothing; a navigation needs SetAddress first.
    EXPECT_FALSE(Navigated());
}

// An empty address is navigated to like any other and is not taken as a reason to do nothing.
TEST_F(PaneFixture, SetAddressNavigatesOnceHalfASecondLaterWithTheDropTargetOff) {
    for (const std::wstring address : {L"http://127.0.0.1/member/pane.html", L""}) {
        SCOPED_TRACE(testing::Message()
                     << "address \"" << std::string(address.begin(), address.end()) << "\"");
        fake.calls.clear();
        pane = std::make_unique<CWebPaneFrame>();
        ASSERT_TRUE(MakePane());
        // Cleared again after the creation, so that the exact list below holds only the calls made
        // by the navigation.
        fake.calls.clear();

        const ULONGLONG start = ::GetTickCount64();
        pane->SetAddress(address);
        qortest::PumpOnce();
        EXPECT_FALSE(Navigated());
        ASSERT_TRUE(qortest::PumpUntil([&] { return Navigated(); }, 3000));
        // The delay is half a second; the bound of 400 ms leaves room for timer and clock
        // granularity.
        EXPECT_GE(::GetTickCount64() - start, 400u);

        EXPECT_EQ((Calls{"RegisterAsDropTarget(0)", "Navigate"}), fake.calls);
        EXPECT_EQ(address, fake.navigatedTo);
        EXPECT_TRUE(fake.navigateHadEmptyOptions);
        // The timer stops after the first navigation.
        qortest::PumpFor(700);
        // The 700 ms pumped before this exceed one timer period, so a timer left running would
        // have navigated a second time.
        EXPECT_EQ(1, std::count(fake.calls.begin(), fake.calls.end(), "Navigate"));
        pane.reset();
    }
}

// Turning the drop target off is optional: a control that does not implement it must still get its
// page.
TEST_F(PaneFixture, ADropTargetRefusalStillNavigates) {
    fake.dropTargetResult = E_NOTIMPL;
    ASSERT_TRUE(MakePane());
    pane->SetAddress(L"http://127.0.0.1/member/pane.html");
    EXPECT_TRUE(qortest::PumpUntil([&] { return Navigated(); }, 3000));
}

// An error sticks. The completions that follow it, such as that of an error page, do not show the
// pane; only a new SetAddress clears the failure. The events are fired directly, without waiting
// for the delayed navigation.
TEST_F(PaneFixture, ThePaneShowsOnlyAfterACompletedNavigationWithoutAnError) {
    struct Step {
        enum Kind { Event, NewAddress } kind;
        DISPID id;
    };
    const Step complete = {Step::Event, DISPID_NAVIGATECOMPLETE2};
    const Step error = {Step::Event, DISPID_NAVIGATEERROR};
    const Step documentComplete = {Step::Event, DISPID_DOCUMENTCOMPLETE};
    const Step newAddress = {Step::NewAddress, 0};
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool shown;
    } cases[] = {
        {"loaded", {complete}, true},
        {"still loading", {}, false},
        {"other events", {documentComplete}, false},
        {"failed", {error}, false},
        {"failed, then a later navigation in the page completes", {error, complete, complete}, false},
        {"a new address clears the failure", {error, newAddress, complete}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane = std::make_unique<CWebPaneFrame>();
        ASSERT_TRUE(MakePane());
        pane->SetAddress(L"http://127.0.0.1/member/pane.html");
        for (const Step& step : c.steps) {
            if (step.kind == Step::Event)
                EXPECT_EQ(S_OK, fake.Fire(step.id));
            else
                pane->SetAddress(L"http://127.0.0.1/member/other.html");
        }
        EXPECT_EQ(c.shown, PaneShown());
        EXPECT_EQ(c.shown, HostShown());
        pane.reset();
    }
}

COLORREF PixelAt(HWND hwnd, int x, int y) {
    HDC dc = ::GetDC(hwnd);
    COLORREF colour = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return colour;
}

// Paints over the client area from outside without invalidating it, so the colour stays until the
// pane itself paints. That makes the pane's own painting visible to PixelAt.
void Smear(HWND hwnd, COLORREF colour) {
    HDC dc = ::GetDC(hwnd);
    RECT client;
    ::GetClientRect(hwnd, &client);
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    ::ReleaseDC(hwnd, dc);
}

// Leaves the child windows out and paints before returning, so the pixel can be read straight away
// and shows only what the pane did.
void RepaintPaneOnly(HWND hwnd) {
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

TEST_F(PaneFixture, PaintsWhiteWhileTheBrowserIsHiddenAndNothingOnceItShows) {
    const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
    ASSERT_TRUE(MakePane());
    ::SetWindowPos(pane->Hwnd(), nullptr, 10, 10, 200, 120, SWP_NOZORDER | SWP_SHOWWINDOW);
    qortest::PumpOnce();

    Smear(pane->Hwnd(), red);
    // Makes sure that the smear arrived. Without it the white below could simply be the old
    // content.
    ASSERT_EQ(red, PixelAt(pane->Hwnd(), 100, 60));
    RepaintPaneOnly(pane->Hwnd());
    EXPECT_EQ(white, PixelAt(pane->Hwnd(), 100, 60));
    // The last pixel of the 200 x 120 area, so the white has to reach the far corner.
    EXPECT_EQ(white, PixelAt(pane->Hwnd(), 199, 119));

    // Loaded: the browser covers the pane, which leaves its own pixels alone.
    ASSERT_EQ(S_OK, fake.Fire(DISPID_NAVIGATECOMPLETE2));
    ASSERT_TRUE(HostShown());
    // Lets the paints caused by showing the browser finish first; a late one could otherwise cover
    // the new smear.
    qortest::PumpOnce();
    Smear(pane->Hwnd(), red);
    RepaintPaneOnly(pane->Hwnd());
    EXPECT_EQ(red, PixelAt(pane->Hwnd(), 100, 60));
}

TEST_F(PaneFixture, APaneWithoutABrowserPaintsWhite) {
    pane->SetControlFactory(
        [](const wchar_t*, IUnknown** out) { return *out = nullptr, REGDB_E_CLASSNOTREG; });
    // Creation succeeds even though the control could not be made. The host window still exists
    // then, and it is destroyed next to leave the pane with none at all.
    ASSERT_TRUE(pane->Create(view.Hwnd()));
    ::DestroyWindow(pane->HostWindow());
    ::SetWindowPos(pane->Hwnd(), nullptr, 10, 10, 200, 120, SWP_NOZORDER | SWP_SHOWWINDOW);
    qortest::PumpOnce();
    Smear(pane->Hwnd(), RGB(255, 0, 0));
    RepaintPaneOnly(pane->Hwnd());
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(pane->Hwnd(), 100, 60));
}

TEST_F(PaneFixture, ResizingThePaneMakesTheBrowserCoverItsWholeClientArea) {
    ASSERT_TRUE(MakePane());
    ::SetWindowPos(pane->Hwnd(), nullptr, 11, 71, 468, 158, SWP_NOZORDER);
    RECT host;
    ::GetWindowRect(pane->HostWindow(), &host);
    ::MapWindowPoints(nullptr, pane->Hwnd(), reinterpret_cast<POINT*>(&host), 2);
    // The host's rectangle was mapped from screen to pane coordinates, so the pane's own offset of
    // 11, 71 is gone and a full cover reads 0, 0, 468, 158.
    EXPECT_EQ(0, host.left);
    EXPECT_EQ(0, host.top);
    EXPECT_EQ(468, host.right);
    EXPECT_EQ(158, host.bottom);
    // Resizing the host window is not enough: the control has to be told its new rectangle as
    // well.
    EXPECT_EQ(468, fake.objectRect.right);
    EXPECT_EQ(158, fake.objectRect.bottom);
}

// The answer is 1 only for exactly S_OK. S_FALSE is a success code too, but it means that the
// browser did not use the key, so the caller must go on handling it.
TEST_F(PaneFixture, AForwardedMessageIsConsumedOnlyWhenTheBrowserTranslatesIt) {
    struct Case {
        const char* name;
        bool activeObject;
        HRESULT translate;
        LRESULT expected;
    } cases[] = {
        {"translated", true, S_OK, 1},
        {"not for the browser", true, S_FALSE, 0},
        {"browser error", true, E_FAIL, 0},
        {"no in-place active object", false, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.offerActiveObject = c.activeObject;
        fake.translateResult = c.translate;
        fake.translated = nullptr;
        pane = std::make_unique<CWebPaneFrame>();
        ASSERT_TRUE(MakePane());
        MSG key = {pane->HostWindow(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        EXPECT_EQ(c.expected, ::SendMessageW(pane->Hwnd(), 0x037F, 0, reinterpret_cast<LPARAM>(&key)));
        if (c.activeObject) {
            // The browser gets the caller's own message by address, not a copy.
            EXPECT_EQ(&key, fake.translated);
        }
        pane.reset();
    }
    // A forward without a message is not passed on at all.
    fake.offerActiveObject = true;
    fake.translateResult = S_OK;
    pane = std::make_unique<CWebPaneFrame>();
    ASSERT_TRUE(MakePane());
    fake.calls.clear();
    // The fake would translate anything at this point, so the 0 and the empty call list come from
    // the pane's own check of the null pointer.
    EXPECT_EQ(0, ::SendMessageW(pane->Hwnd(), 0x037F, 0, 0));
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(PaneFixture, DestroyingThePaneDisconnectsThenClosesTheBrowserAndGivesBackEveryReference) {
    enum How { DestroyTheView, DeleteThePane };
    for (How how : {DestroyTheView, DeleteThePane}) {
        SCOPED_TRACE(how == DestroyTheView ? "view destroyed" : "pane deleted");
        // A view of its own for each round, since one of the two ways destroys it. MakePane would
        // use the fixture's view, so the factory is set up here again.
        qortest::ParentWindow ownView;
        fake.calls.clear();
        pane = std::make_unique<CWebPaneFrame>();
        pane->SetControlFactory([this](const wchar_t*, IUnknown** out) {
            *out = fake.Unknown();
            (*out)->AddRef();
            return S_OK;
        });
        ASSERT_TRUE(pane->Create(ownView.Hwnd()));
        HWND host = pane->HostWindow();
        pane->SetAddress(L"http://127.0.0.1/member/pane.html");
        ASSERT_TRUE(qortest::PumpUntil([&] { return Navigated(); }, 3000));
        ASSERT_EQ(S_OK, fake.Fire(DISPID_NAVIGATECOMPLETE2));
        fake.calls.clear();

        if (how == DestroyTheView)
            ::DestroyWindow(ownView.Hwnd());
        else
            pane.reset();

        // The order matters: the event sink goes first, so closing the browser cannot call back
        // into a pane that is going away, and the client site is taken off last.
        EXPECT_EQ((Calls{"Unadvise", "InPlaceDeactivate", "Close", "SetClientSite(null)"}), fake.calls);
        EXPECT_FALSE(::IsWindow(host));
        EXPECT_FALSE(fake.HasSink());
        EXPECT_FALSE(fake.HasSite());
        // The one reference left is the fake's own, so each one taken by pane, host and sink was
        // given back.
        EXPECT_EQ(1, fake.References());
        EXPECT_EQ(sitesBefore, CAxHostSite::LiveCount());
        // After the view was destroyed the pane object still exists without its window. It goes
        // here, before ownView does.
        pane.reset();
    }
}

// Without a control or its automation interface there is nothing to navigate. Without events the
// page is still loaded, but the pane never learns that it arrived and stays hidden.
TEST_F(PaneFixture, ABrowserThatCannotBeMadeOrDrivenNeverShowsThePane) {
    struct Case {
        const char* name;
        bool create, browser, events;
        HRESULT advise;
        bool navigates;
    } cases[] = {
        {"no browser control", false, true, true, S_OK, false},
        {"no automation interface", true, false, true, S_OK, false},
        {"no events", true, true, false, S_OK, true},
        {"events refused", true, true, true, CONNECT_E_CANNOTCONNECT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        // These settings stay on the fake, so each case sets them all, and does so before the pane
        // is created, when the interfaces are asked for.
        fake.offerBrowser = c.browser;
        fake.offerEvents = c.events;
        fake.adviseResult = c.advise;
        pane = std::make_unique<CWebPaneFrame>();
        if (c.create) {
            ASSERT_TRUE(MakePane());
        } else {
            pane->SetControlFactory(
                [](const wchar_t*, IUnknown** out) { return *out = nullptr, REGDB_E_CLASSNOTREG; });
            ASSERT_TRUE(pane->Create(view.Hwnd()));
        }
        pane->SetAddress(L"http://127.0.0.1/member/pane.html");
        // Longer than the half-second delay, so a navigation that was going to happen has
        // happened.
        qortest::PumpFor(800);
        EXPECT_EQ(c.navigates, Navigated());
        // Where the browser did navigate, its completion finds no sink to show the pane.
        if (c.navigates) {
            EXPECT_EQ(E_FAIL, fake.Fire(DISPID_NAVIGATECOMPLETE2));
        }
        EXPECT_FALSE(PaneShown());
        pane.reset();
        // The references have to balance on the failing paths too, where the setup stopped half
        // way.
        EXPECT_EQ(1, fake.References());
        EXPECT_EQ(sitesBefore, CAxHostSite::LiveCount());
    }
}

}  // namespace

}  // namespace qortest
