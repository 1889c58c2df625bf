/*
 * Carries a test from XML and simulated mouse input to recorded notices and pixels. A loaded root
 * sends its notices to the host window, which keeps repaint requests and passes the rest to the
 * dialog window, where tests count them and a tab change can be refused. Mouse helpers store the
 * root before driving the sequence, since hit testing reads it from there. TestLook replaces the
 * global look source for its lifetime and answers from tables the test fills in, logging skin
 * draws that tests then compare with what the bitmap shows.
 */
#include "tests/skin/window/ZuTestHost.h"

#include <tinyxml.h>

#include <algorithm>

#include "skin/window/ZuNotify.h"

namespace qortest {
namespace {

const wchar_t kDialogClass[] = L"ZuTestDialog";
const wchar_t kHostClass[] = L"ZuTestHostView";

// Window classes belong to the process, while a TestHost is made for each test, so registration
// happens only on the first call.
void RegisterClasses() {
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.hInstance = ::GetModuleHandleW(nullptr);
    // Windows start with the default procedure. The constructor installs the real ones only after
    // the user data holds the TestHost pointer, so messages sent during creation never reach them.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = kDialogClass;
    ::RegisterClassW(&wc);
    wc.lpszClassName = kHostClass;
    ::RegisterClassW(&wc);
    done = true;
}

// Copies a notice into a value that outlives the sender's record. The code decides which struct
// the header belongs to, so a new notice with extra fields needs its own case here.
HostNotice Read(const NMHDR* hdr) {
    HostNotice n;
    n.code = hdr->code;
    n.from = hdr->hwndFrom;
    n.idFrom = hdr->idFrom;
    switch (hdr->code) {
        case ZN_CLICK: {
            auto* r = reinterpret_cast<const ZuNmClick*>(hdr);
            n.item = r->itemId;
            // A null class name becomes an empty string, because a std::string must not be built
            // from a null pointer.
            n.itemClass = r->itemClass ? r->itemClass : "";
            break;
        }
        case ZN_REALWND_MOVED: {
            auto* r = reinterpret_cast<const ZuNmRealWndMoved*>(hdr);
            n.item = r->itemId;
            n.rect = r->rect;
            break;
        }
        case ZN_TAB_CHANGING: {
            auto* r = reinterpret_cast<const ZuNmTabChanging*>(hdr);
            n.item = r->itemId;
            n.newIndex = r->newIndex;
            n.oldIndex = r->oldIndex;
            break;
        }
        case ZN_WINDOW_EVENT: {
            auto* r = reinterpret_cast<const ZuNmWindowEvent*>(hdr);
            n.item = r->itemId;
            n.itemClass = r->itemClass ? r->itemClass : "";
            n.event = r->event;
            break;
        }
        case ZN_INVALIDATE_RECT: {
            auto* r = reinterpret_cast<const ZuNmInvalidateRect*>(hdr);
            // Repaint requests identify the object by handle, so item holds a handle here and an
            // item id in the other cases.
            n.item = r->handle;
            n.rect = r->rect;
            break;
        }
        default:
            // Any other code is read as a plain item record, so its struct has to begin with the
            // same layout as ZuNmItem.
            n.item = reinterpret_cast<const ZuNmItem*>(hdr)->itemId;
            break;
    }
    return n;
}

}  // namespace

TestHost::TestHost() {
    RegisterClasses();
    dialog_ = ::CreateWindowExW(0, kDialogClass, L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    // For a child window the menu argument carries the control id. The child has WS_VISIBLE but
    // stays off screen because its parent is hidden.
    host_ = ::CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, dialog_,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kZuViewControlId)),
                              ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(dialog_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    ::SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
}

TestHost::~TestHost() {
    // Destroying the dialog also destroys the host child and the real windows made under it.
    // Messages sent meanwhile still find live members, as these go only after the destructor body.
    if (dialog_) ::DestroyWindow(dialog_);
}

LRESULT CALLBACK TestHost::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TestHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NOTIFY && self) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The notice is recorded before the refusal is written. The refusal goes into the sender's
        // own record, which the sender can read once the send returns.
        self->dialogNotices.push_back(Read(hdr));
        if (hdr->code == ZN_TAB_CHANGING && self->refuseTabChange)
            reinterpret_cast<ZuNmTabChanging*>(hdr)->refuse = 1;
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TestHost::HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TestHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NOTIFY && self) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Repaint requests end here, so they never appear in dialogNotices or in Count.
        if (hdr->code == ZN_INVALIDATE_RECT) {
            self->invalidations.push_back(Read(hdr));
            return 0;
        }
        self->hostNotices.push_back(Read(hdr));
        // Forwards the same record synchronously, so a refusal made by the dialog reaches the
        // original sender, and the dialog's result is returned too.
        return ::SendMessageW(::GetParent(hwnd), WM_NOTIFY, wParam, lParam);
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Counts over the whole life of the host, so a test that needs a fresh count has to clear
// dialogNotices itself.
int TestHost::Count(UINT code) const {
    return static_cast<int>(std::count_if(dialogNotices.begin(), dialogNotices.end(),
                                          [code](const HostNotice& n) { return n.code == code; }));
}

// Returns null when the XML does not parse or has no root element. The document is local to this
// call, so the windows must not keep pointers into it.
std::unique_ptr<CZuDialog> TestHost::Load(const std::string& xml, RECT area) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error() || !doc.FirstChildElement()) return nullptr;
    auto root = std::make_unique<CZuDialog>();
    // The host is attached before loading, so children are created under a root that already has
    // one.
    root->AttachHost(host_);
    root->LoadFromXml(doc.FirstChildElement());
    // A root fills the area it is given, as the view's body does.
    if (!doc.FirstChildElement()->Attribute("pos")) root->ApplyAttribute("pos", "0,0,-0,-0", true);
    // Placing comes last because the position rules, including the default one, must be known
    // before the area is applied.
    Place(*root, area);
    return root;
}

// The message carries a position and a size, not edges: an area of {20, 10, 120, 60} is sent as x
// 20, y 10, width 100 and height 50. It goes straight to the object and moves no real window.
void TestHost::Place(CZuWindow& window, RECT area) {
    WINDOWPOS wp = {};
    wp.x = area.left;
    wp.y = area.top;
    wp.cx = area.right - area.left;
    wp.cy = area.bottom - area.top;
    window.SendToWindow(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

void TestHost::LayoutRoots(CZuWindow& header, CZuWindow& body, CZuWindow& footer, RECT c) {
    Place(header, c);
    Place(footer, c);
    // The footer is first placed in the full area just to learn its height. In an area 200 high, a
    // footer that puts itself at 0 to 30 is moved down by 200 - 30 = 170 and ends at 200.
    const LONG footerHeight = footer.Rect().bottom - footer.Rect().top;
    const LONG footerTop = footer.Rect().top + (c.bottom - footer.Rect().bottom);
    Place(footer, RECT{c.left, footerTop, c.right, footerTop + footerHeight});
    // The body comes last since it needs both results. With that footer and a header ending at 40
    // it spans 40 to 170.
    Place(body, RECT{c.left, header.Rect().bottom, c.right, c.bottom - footerHeight});
}

void TestHost::MoveTo(CZuWindow& root, int x, int y) {
    // Must be set before the move, which hit tests through this pointer. The root has to stay
    // alive as long as mouse calls may still use it.
    root_ = &root;
    mouse_.Move(host_, 0, MAKELPARAM(x, y));
}

void TestHost::Press(CZuWindow& root, int x, int y) {
    // Moving first gives the window under the point its hover state before the button goes down,
    // as with a real mouse.
    MoveTo(root, x, y);
    mouse_.Press(host_, MK_LBUTTON, MAKELPARAM(x, y));
}

void TestHost::Release(CZuWindow& root, int x, int y) {
    // The release point may differ from the press point, which lets a test drag off a window
    // before letting go.
    MoveTo(root, x, y);
    mouse_.Release(host_, 0, MAKELPARAM(x, y));
}

void TestHost::Click(CZuWindow& root, int x, int y) {
    Press(root, x, y);
    Release(root, x, y);
}

HWND TestHost::AddRealWindow(UINT id) {
    // The window starts hidden and belongs to the host, which destroys it, so the caller must not.
    return ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, host_,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr),
                             nullptr);
}

Dib::Dib(int width, int height, COLORREF background)
    : canvas_(width, height, background), background_(background) {
    ::SetBkMode(canvas_.Dc(), TRANSPARENT);  // as the view's back buffer
}

COLORREF Dib::At(int x, int y) const {
    // Points off the bitmap count as unpainted, so a test may probe past the edges.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return background_;
    return canvas_.At(x, y);
}

// The box is half-open: a single painted pixel at (3, 4) gives {3, 4, 4, 5}. A pixel drawn in
// exactly the background colour cannot be noticed, which is why the default background is slightly
// off white.
RECT Dib::Painted(RECT within) const {
    RECT box = {0, 0, 0, 0};
    bool any = false;
    for (int y = std::max<LONG>(0, within.top); y < std::min<LONG>(Height(), within.bottom); ++y)
        for (int x = std::max<LONG>(0, within.left); x < std::min<LONG>(Width(), within.right); ++x) {
            if (IsBackground(x, y)) continue;
            // The first hit seeds the box. Without this, the initial zeros would win every minimum
            // and pin the left and top edges to 0.
            if (!any) box = RECT{x, y, x + 1, y + 1};
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
            any = true;
        }
    return box;
}

// Matches exact colours only, so text has to be drawn with an unsmoothed font to be counted fully.
// The area is clamped to the bitmap.
int Dib::CountColour(RECT within, COLORREF colour) const {
    int count = 0;
    for (int y = std::max<LONG>(0, within.top); y < std::min<LONG>(Height(), within.bottom); ++y)
        for (int x = std::max<LONG>(0, within.left); x < std::min<LONG>(Width(), within.right); ++x)
            if (At(x, y) == colour) ++count;
    return count;
}

// Each call makes a new font that the caller owns. TestLook deletes only the fonts it made itself
// in FontById.
HFONT PlainFont(int height, int weight) {
    return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

TestLook::TestLook() { previous_ = ZuLook::SetLookSource(this); }

TestLook::~TestLook() {
    // The earlier source is put back before anything is torn down, so the global pointer never
    // refers to a dying object. Nested looks must therefore end in reverse order of creation.
    ZuLook::SetLookSource(previous_);
    for (auto& entry : fonts_) ::DeleteObject(entry.second);
}

// Drops only the recorded calls and keeps each skin's size and colour for the next paint.
void TestLook::ClearDraws() {
    for (auto& entry : skins) entry.second.draws.clear();
}

ZuLook::Look TestLook::LookOf(const std::string& className) {
    const auto it = styles.find(className);
    return it == styles.end() ? ZuLook::Look{} : it->second;
}

void TestLook::DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state) {
    const auto it = skins.find(name);
    if (it == skins.end()) return;
    // The call is recorded before the colour check, so a skin without a colour still shows where
    // and in which state it was drawn. Calls for a name not in the table leave no trace.
    it->second.draws.push_back(TestSkin::Call{rect, state});
    if (it->second.colour == ZuRead::kNoColour) return;
    HBRUSH brush = ::CreateSolidBrush(it->second.colour);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

SIZE TestLook::SkinSize(const std::string& name) {
    const auto it = skins.find(name);
    return it == skins.end() ? SIZE{0, 0} : it->second.size;
}

bool TestLook::SkinIgnoresState(const std::string& name) {
    const auto it = skins.find(name);
    // An unknown skin reports that it ignores state, the same as a default TestSkin.
    return it == skins.end() || it->second.ignoresState;
}

HFONT TestLook::FontById(unsigned id) {
    // Indexing adds a null entry the first time, so each id gets one font that is reused until the
    // destructor deletes it.
    auto& font = fonts_[id];
    if (!font) {
        // Bits 8 to 15 are a signed size step and the low bits choose italic, underline and bold.
        // For 0x0205 the step is 2, giving height -14 in bold italic; for 0xFE05 it is -2, giving
        // -10.
        const int step = static_cast<signed char>((id >> 8) & 0xFF);
        font = ::CreateFontW(-12 - step, 0, 0, 0, (id & 4) ? FW_BOLD : FW_NORMAL, (id & 1) != 0,
                             (id & 2) != 0, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
    }
    return font;
}

const std::wstring* TestLook::StringById(int id) {
    const auto it = strings.find(id);
    // The pointer refers into the map, so it holds only while that entry remains. An unknown id
    // gives null, not an empty string.
    return it == strings.end() ? nullptr : &it->second;
}

}  // namespace qortest
