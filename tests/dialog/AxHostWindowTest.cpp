// The control host over a fake control: set-up order, failures that must leave nothing behind,
// the teardown order and the references it gives back.
#include "dialog/AxHostWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dialog/FakeBrowserControl.h"
#include "tests/dialog/PaneTestSupport.h"

namespace qortest {

namespace {

using Calls = std::vector<std::string>;

// The returned factory holds `fake` by reference, so the fake must outlive it. The AddRef makes
// the caller own what it receives: the count goes from 1 to 2, and the tests later expect it back
// at 1.
CAxHostWindow::ControlFactory FactoryFor(FakeBrowserControl& fake) {
    return [&fake](const wchar_t*, IUnknown** out) {
        *out = fake.Unknown();
        (*out)->AddRef();
        return S_OK;
    };
}

struct HostFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the host goes before the parent window it was
    // created in.
    qortest::ParentWindow parent;
    std::unique_ptr<CAxHostWindow> host = std::make_unique<CAxHostWindow>();
    // A baseline instead of zero, so that sites alive for other reasons do not upset the
    // comparison.
    LONG sitesBefore = CAxHostSite::LiveCount();

    HWND MakeHost() {
        RECT rect = {0, 0, 200, 100};
        return host->Create(parent.Hwnd(), rect, WS_CHILD | WS_VISIBLE, 6);
    }
};

// The rows vary whether the control wants its site first and whether it has state to initialise.
// With both set, the site comes before InitNew; with only the state, InitNew comes first; without
// it, InitNew is not called at all.
TEST_F(HostFixture, ActivatesTheControlInPlaceAfterGivingItASite) {
    struct Case {
        bool siteFirst, persist;
        Calls expected;
    } cases[] = {
        {false, false, {"SetClientSite", "DoVerb"}},
        {true, true, {"SetClientSite", "InitNew", "DoVerb"}},
        {false, true, {"InitNew", "SetClientSite", "DoVerb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "siteFirst=" << c.siteFirst << " persist=" << c.persist);
        FakeBrowserControl fake;
        fake.siteFirst = c.siteFirst;
        fake.offerPersist = c.persist;
        // A new host for each row; the assignment destroys whatever host the fixture still held.
        host = std::make_unique<CAxHostWindow>();
        ASSERT_TRUE(MakeHost());
        ASSERT_EQ(S_OK, host->CreateControl(L"Shell.Explorer", FactoryFor(fake)));
        EXPECT_TRUE(host->HasControl());
        // Compared before the host is torn down, as teardown adds its own calls to the list.
        EXPECT_EQ(c.expected, fake.calls);
        EXPECT_TRUE(fake.HasSite());
        // The control was placed over the whole host window.
        EXPECT_EQ(200, fake.objectRect.right);
        EXPECT_EQ(100, fake.objectRect.bottom);
        // The fake lives only for this round of the loop, so the host has to release it first. The
        // one reference left is the test's own.
        host.reset();
        EXPECT_EQ(1, fake.References());
    }
}

// Each row lets one later step fail, and the expected calls show how far creation got. A refused
// site is not cleared again, since the fake never took it; after a failed DoVerb the site is set,
// so Close and a null site must follow.
TEST_F(HostFixture, AFailedCreationKeepsNoControlAndGivesBackTheSite) {
    struct Case {
        const char* name;
        HRESULT factory, setSite, initNew, doVerb;
        Calls expected;
    } cases[] = {
        {"no control class", REGDB_E_CLASSNOTREG, S_OK, S_OK, S_OK, {}},
        {"site refused", S_OK, E_FAIL, S_OK, S_OK, {"InitNew", "SetClientSite"}},
        {"no fresh state", S_OK, S_OK, E_OUTOFMEMORY, S_OK, {"InitNew"}},
        {"no activation",
         S_OK,
         S_OK,
         S_OK,
         E_FAIL,
         {"InitNew", "SetClientSite", "DoVerb", "Close", "SetClientSite(null)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrowserControl fake;
        fake.offerPersist = true;
        fake.setClientSiteResult = c.setSite;
        fake.initNewResult = c.initNew;
        fake.doVerbResult = c.doVerb;
        host = std::make_unique<CAxHostWindow>();
        ASSERT_TRUE(MakeHost());
        auto factory = FactoryFor(fake);
        auto failing = [&](const wchar_t* progId, IUnknown** out) {
            // The comma expression clears the out pointer and then returns the failure code. Rows
            // with S_OK fall through to the working factory.
            if (FAILED(c.factory)) return *out = nullptr, c.factory;
            return factory(progId, out);
        };
        EXPECT_TRUE(FAILED(host->CreateControl(L"Shell.Explorer", failing)));
        EXPECT_FALSE(host->HasControl());
        EXPECT_EQ(c.expected, fake.calls);
        EXPECT_FALSE(fake.HasSite());
        EXPECT_EQ(1, fake.References());
        // Starting from a non-null value proves that QueryControl itself clears the pointer when
        // there is no control.
        void* any = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_FAIL, host->QueryControl(IID_IOleObject, &any));
        EXPECT_EQ(nullptr, any);
        // The site count is compared only after the host is gone, while the fake still exists.
        host.reset();
        EXPECT_EQ(sitesBefore, CAxHostSite::LiveCount());
    }
}

TEST_F(HostFixture, SomethingThatIsNoControlIsRefused) {
    // An object without IOleObject, as a wrong class registration could hand out.
    struct Plain : IUnknown {
        // The object lives on the stack and owns its first reference; Release only counts and
        // deletes nothing.
        LONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            *out = nullptr;
            // Refusing everything but IUnknown is what makes the host's search for a control
            // interface fail, and CreateControl is expected to pass on this very code.
            if (iid != IID_IUnknown) return E_NOINTERFACE;
            *out = this;
            AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
        STDMETHODIMP_(ULONG) Release() override { return --refs; }
    } plain;
    ASSERT_TRUE(MakeHost());
    auto plainFactory = [&](const wchar_t*, IUnknown** out) {
        *out = &plain;
        plain.AddRef();
        return S_OK;
    };
    EXPECT_EQ(E_NOINTERFACE, host->CreateControl(L"Shell.Explorer", plainFactory));
    EXPECT_FALSE(host->HasControl());
    // The reference the factory handed out has been given back.
    EXPECT_EQ(1, plain.refs);
}

TEST_F(HostFixture, DestroyingTheWindowClosesTheControlThenClearsItsSite) {
    FakeBrowserControl fake;
    ASSERT_TRUE(MakeHost());
    ASSERT_EQ(S_OK, host->CreateControl(L"Shell.Explorer", FactoryFor(fake)));
    // Drops the set-up calls, so that the comparison covers teardown alone.
    fake.calls.clear();
    ::DestroyWindow(host->Hwnd());
    // Only the window was destroyed here; the host object is still alive, so the cleanup must come
    // from the window's destruction and not from the host's destructor.
    EXPECT_EQ((Calls{"InPlaceDeactivate", "Close", "SetClientSite(null)"}), fake.calls);
    EXPECT_FALSE(host->HasControl());
    EXPECT_FALSE(fake.HasSite());
    EXPECT_EQ(1, fake.References());
    EXPECT_EQ(sitesBefore, CAxHostSite::LiveCount());
}

TEST_F(HostFixture, ResizingTheWindowResizesTheControl) {
    FakeBrowserControl fake;
    ASSERT_TRUE(MakeHost());
    ASSERT_EQ(S_OK, host->CreateControl(L"Shell.Explorer", FactoryFor(fake)));
    ::MoveWindow(host->Hwnd(), 5, 5, 333, 144, TRUE);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    // The window moved to 5,5, but the control's rectangle is relative to the host, so its left
    // edge stays 0.
    EXPECT_EQ((RECT{0, 0, 333, 144}.right), fake.objectRect.right);
    EXPECT_EQ(144, fake.objectRect.bottom);
    EXPECT_EQ(0, fake.objectRect.left);
    host.reset();  // it gives the control back, so it goes before the control
}

TEST_F(HostFixture, TheExternalObjectReachesThePageAndIsGivenBack) {
    FakeBrowserControl fake;
    FakeBrowserControl external;  // only its IDispatch is used
    qor::ComPtr<IDispatch> dispatch;
    // The query raises the external object's count from 1 to 2; `dispatch` holds the second
    // reference.
    ASSERT_EQ(S_OK, external.QueryInterface(IID_IDispatch, dispatch.PutVoid()));
    ASSERT_TRUE(MakeHost());
    ASSERT_EQ(S_OK, host->CreateControl(L"Shell.Explorer", FactoryFor(fake)));

    EXPECT_FALSE(fake.SiteExternal());
    host->SetExternalDispatch(dispatch.Get());
    // The page must get the very pointer that was set, not a wrapper around it.
    EXPECT_EQ(dispatch.Get(), fake.SiteExternal().Get());
    host->SetExternalDispatch(nullptr);
    EXPECT_FALSE(fake.SiteExternal());

    // Set once more so that destroying the host has a reference to release. Once `dispatch` is
    // reset too, a leaked one would show as a count of 2.
    host->SetExternalDispatch(dispatch.Get());
    host.reset();
    dispatch.Reset();
    EXPECT_EQ(1, external.References());
    EXPECT_EQ(1, fake.References());
}

}  // namespace

}  // namespace qortest
