// The window base: object binding, message map order and chaining, the handled flag across nested
// messages, the order in which a window and its object go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowImpl.h"

namespace qortest {

namespace {

constexpr UINT kOuter = WM_APP + 1;
constexpr UINT kInner = WM_APP + 2;
constexpr UINT kPassOn = WM_APP + 3;

class BaseWindow : public qor::WindowImpl {
public:
    std::vector<std::string> log;
    QOR_BEGIN_MSG_MAP(BaseWindow)
        QOR_MESSAGE_HANDLER(kPassOn, OnBasePassOn)
    QOR_END_MSG_MAP()
    LRESULT OnBasePassOn(UINT, WPARAM, LPARAM, BOOL&) {
        log.push_back("base");
        return 7;
    }
};

class TestWindow : public BaseWindow {
public:
    bool handledAfterInner = false;
    HWND finalHwnd = nullptr;
    bool sawGetMinMaxInfo = false;

    QOR_BEGIN_MSG_MAP(TestWindow)
        QOR_MESSAGE_HANDLER(WM_GETMINMAXINFO, OnMinMax)
        QOR_MESSAGE_HANDLER(kOuter, OnOuter)
        QOR_MESSAGE_HANDLER(kInner, OnInner)
        QOR_MESSAGE_HANDLER(kPassOn, OnPassOn)
        QOR_CHAIN_MSG_MAP(BaseWindow)
    QOR_END_MSG_MAP()

    LRESULT OnMinMax(UINT, WPARAM, LPARAM, BOOL& handled) {
        sawGetMinMaxInfo = true;
        handled = FALSE;
        return 0;
    }
    // Handles the outer message, but only after a nested message that declines its own.
    LRESULT OnOuter(UINT, WPARAM, LPARAM, BOOL& handled) {
        ::SendMessageW(Hwnd(), kInner, 0, 0);
        handledAfterInner = handled != FALSE;
        return 11;
    }
    LRESULT OnInner(UINT, WPARAM, LPARAM, BOOL& handled) {
        handled = FALSE;
        return 0;
    }
    LRESULT OnPassOn(UINT, WPARAM, LPARAM, BOOL& handled) {
        log.push_back("derived");
        handled = FALSE;
        return 0;
    }

protected:
    void OnFinalMessage(HWND hwnd) override { finalHwnd = hwnd; }
};

HWND CreateTestWindow(TestWindow& window) {
    EXPECT_TRUE(qor::WindowImpl::RegisterWindowClass(L"QorWindowImplTest", 0, nullptr, nullptr));
    return window.CreateWindowFor(L"QorWindowImplTest", nullptr, RECT{0, 0, 100, 100}, L"",
                                  WS_OVERLAPPEDWINDOW, 0);
}

TEST(WindowImpl, BindsFromTheFirstMessageAndUnbindsAfterNcDestroy) {
    TestWindow window;
    HWND hwnd = CreateTestWindow(window);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(hwnd, window.Hwnd());
    EXPECT_TRUE(window.sawGetMinMaxInfo) << "WM_GETMINMAXINFO comes before WM_NCCREATE";
    ::DestroyWindow(hwnd);
    EXPECT_EQ(nullptr, window.Hwnd());
    EXPECT_EQ(hwnd, window.finalHwnd);
}

TEST(WindowImpl, NestedMessageDoesNotDisturbTheOuterHandledFlag) {
    TestWindow window;
    HWND hwnd = CreateTestWindow(window);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(11, ::SendMessageW(hwnd, kOuter, 0, 0));
    EXPECT_TRUE(window.handledAfterInner);
}

TEST(WindowImpl, DeclinedMessageGoesOnToTheChainedBase) {
    TestWindow window;
    HWND hwnd = CreateTestWindow(window);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(7, ::SendMessageW(hwnd, kPassOn, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"derived", "base"}), window.log);
}

TEST(WindowImpl, ObjectGoneBeforeItsWindowDestroysIt) {
    HWND hwnd;
    {
        TestWindow window;
        hwnd = CreateTestWindow(window);
        ASSERT_NE(nullptr, hwnd);
    }
    EXPECT_FALSE(::IsWindow(hwnd));
}

// Two levels of a window class, each with its own WM_DESTROY handling, logging what runs.
class LevelOne : public qor::WindowImpl {
public:
    explicit LevelOne(std::vector<std::string>& log) : log_(log) {}
    QOR_BEGIN_MSG_MAP(LevelOne)
        QOR_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        QOR_MESSAGE_HANDLER(kPassOn, OnPassOn)
    QOR_END_MSG_MAP()

protected:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
        log_.push_back("one: destroy");
        handled = FALSE;
        return 0;
    }
    LRESULT OnPassOn(UINT, WPARAM, LPARAM, BOOL&) {
        log_.push_back("one: message");
        return 42;
    }
    void OnFinalMessage(HWND) override { log_.push_back("one: final"); }
    std::vector<std::string>& log_;
};

class LevelTwo : public LevelOne {
public:
    using LevelOne::LevelOne;
    ~LevelTwo() override { log_.push_back("object goes"); }
    QOR_BEGIN_MSG_MAP(LevelTwo)
        QOR_MESSAGE_HANDLER(WM_DESTROY, OnDestroyTwo)
        QOR_CHAIN_MSG_MAP(LevelOne)
    QOR_END_MSG_MAP()
    LRESULT OnDestroyTwo(UINT, WPARAM, LPARAM, BOOL& handled) {
        log_.push_back("two: destroy");
        handled = FALSE;
        return 0;
    }
};

HWND CreateLevels(LevelTwo& window) {
    EXPECT_TRUE(qor::WindowImpl::RegisterWindowClass(L"QorWindowImplLevels", 0, nullptr, nullptr));
    return window.CreateWindowFor(L"QorWindowImplLevels", nullptr, RECT{0, 0, 50, 50}, L"", WS_POPUP, 0);
}

// What a child window hears from its parent while the child is destroyed.
LRESULT g_parentAnswer = -1;
LRESULT CALLBACK AskingChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) g_parentAnswer = ::SendMessageW(::GetParent(hwnd), kPassOn, 0, 0);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateAskingChild(HWND parent) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &AskingChildProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QorWindowImplAskingChild";
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, wc.hInstance,
                             nullptr);
}

// The way to close: the window goes while its object is whole, and every level of its class
// sees it go, the most derived first.
TEST(WindowImpl, DestroyingTheWindowFirstRunsEveryLevelsOwnTeardown) {
    std::vector<std::string> log;
    {
        LevelTwo window(log);
        HWND hwnd = CreateLevels(window);
        ASSERT_NE(nullptr, hwnd);
        EXPECT_TRUE(window.Destroy());
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(nullptr, window.Hwnd());
        EXPECT_TRUE(window.Destroy()) << "nothing left to destroy";
    }
    EXPECT_EQ((std::vector<std::string>{"two: destroy", "one: destroy", "one: final", "object goes"}), log);
}

// An object that goes with its window alive has lost its derived levels before the base can act:
// the window is destroyed without reaching the object, even by what its children send it as they
// go, and the default procedure answers instead.
TEST(WindowImpl, AnObjectGoneWithItsWindowAliveIsUnboundBeforeTheWindowGoes) {
    std::vector<std::string> log;
    HWND hwnd = nullptr, child = nullptr;
    g_parentAnswer = -1;
    {
        LevelTwo window(log);
        hwnd = CreateLevels(window);
        ASSERT_NE(nullptr, hwnd);
        child = CreateAskingChild(hwnd);
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(42, ::SendMessageW(hwnd, kPassOn, 0, 0));
        log.clear();
    }
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_EQ(0, g_parentAnswer) << "the dying object answered";
    EXPECT_EQ((std::vector<std::string>{"object goes"}), log);
}

}  // namespace

}  // namespace qortest
