// Test stand-ins for what hosts window objects in the program: a hidden dialog window with a
// host child (control id 1000) that records the notifications it gets, the view's own mouse
// sequence over a root of the test's, a 32-bit DIB to paint into, and style, skin, font and
// string tables set up in code.
#pragma once
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/view/ZuMouseSequence.h"
#include "skin/window/CZuContainerWnd.h"
#include "skin/window/ZuLook.h"
#include "tests/support/Canvas.h"

namespace qortest {

struct HostNotice {
    UINT code = 0;
    HWND from = nullptr;
    UINT_PTR idFrom = 0;
    uint32_t item = 0;  // item id, or the object handle for ZN_INVALIDATE_RECT
    std::string itemClass;
    RECT rect = {0, 0, 0, 0};
    int newIndex = 0, oldIndex = 0, event = 0;
};

class TestHost : private ZuMouseOwner {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    HWND Dialog() const { return dialog_; }
    HWND Host() const { return host_; }

    // Everything that reached the dialog window, and the repaint requests the host kept.
    std::vector<HostNotice> dialogNotices;
    std::vector<HostNotice> invalidations;
    std::vector<HostNotice> hostNotices;  // records sent to the host itself, before it passes them on
    int Count(UINT code) const;
    bool refuseTabChange = false;

    // A root container loaded from `xml` (its root element) and placed in `area`, which it fills
    // unless the element has its own "pos".
    std::unique_ptr<CZuDialog> Load(const std::string& xml, RECT area);
    static void Place(CZuWindow& window, RECT area);
    // The three roots of a dialog laid out in a client area the way the view does it: the header
    // and footer place themselves, the footer moves to the bottom, the body takes the rest.
    static void LayoutRoots(CZuWindow& header, CZuWindow& body, CZuWindow& footer, RECT client);

    // The view's mouse sequence over `root`, as the mouse moves there first: hover, push,
    // release, ZN_CLICK.
    void MoveTo(CZuWindow& root, int x, int y);
    void Press(CZuWindow& root, int x, int y);
    void Release(CZuWindow& root, int x, int y);
    void Click(CZuWindow& root, int x, int y);

    // A real child window of the host with that control id, for "realwnd".
    HWND AddRealWindow(UINT id);

private:
    static LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK HostProc(HWND, UINT, WPARAM, LPARAM);
    // The objects repaint through the host themselves (ZN_INVALIDATE_RECT); there is no
    // tooltip and no capture to take.
    ZuHandle HitTest(int x, int y) override { return root_ ? root_->HitTestPoint(x, y) : 0; }
    void Repaint(CZuWindow&) override {}
    void HoverChanged(const std::wstring&) override {}
    void PressStarting() override {}

    HWND dialog_ = nullptr;
    HWND host_ = nullptr;
    CZuWindow* root_ = nullptr;  // the root of the latest mouse message
    ZuMouseSequence mouse_{*this};
};

// A 32-bit top-down DIB section with a memory DC, filled with `background`; points outside it
// read as the background.
class Dib {
public:
    Dib(int width, int height, COLORREF background = RGB(0xFE, 0xFE, 0xFE));
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    HDC Dc() const { return canvas_.Dc(); }
    COLORREF At(int x, int y) const;
    bool IsBackground(int x, int y) const { return At(x, y) == background_; }
    // Bounding box of every pixel that is not the background (empty when none).
    RECT Painted(RECT within) const;
    RECT Painted() const { return Painted(RECT{0, 0, Width(), Height()}); }
    int CountColour(RECT within, COLORREF colour) const;
    int Width() const { return canvas_.Width(); }
    int Height() const { return canvas_.Height(); }

private:
    qortest::Canvas canvas_;
    COLORREF background_;
};

// A skin that fills its rectangle with one colour and remembers every call.
struct TestSkin {
    COLORREF colour = ZuRead::kNoColour;  // none: draws nothing, only records
    SIZE size = {0, 0};
    bool ignoresState = true;
    struct Call {
        RECT rect;
        int state;
    };
    std::vector<Call> draws;
};

class TestLook : public ZuLook::LookSource {
public:
    TestLook();
    ~TestLook() override;
    std::map<std::string, ZuLook::Look> styles;
    std::map<std::string, TestSkin> skins;
    std::map<int, std::wstring> strings;
    void ClearDraws();

    ZuLook::Look LookOf(const std::string& className) override;
    bool SkinExists(const std::string& name) override { return skins.count(name) != 0; }
    void DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state) override;
    SIZE SkinSize(const std::string& name) override;
    bool SkinIgnoresState(const std::string& name) override;
    HFONT FontById(unsigned id) override;
    const std::wstring* StringById(int id) override;

private:
    std::map<unsigned, HFONT> fonts_;
    ZuLook::LookSource* previous_ = nullptr;
};

// Pixel-exact text: a font without smoothing, so drawn text has only the text colour.
HFONT PlainFont(int height = -12, int weight = FW_NORMAL);

}  // namespace qortest

namespace qortest {
inline std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }
}  // namespace qortest
