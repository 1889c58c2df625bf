#include "tests/skin/view/ViewTestSupport.h"

#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestPaths.h"

namespace qortest {
namespace {

// GDI+ runs for the whole test program, as the program entry arranges; PNG skins need it.
::testing::Environment* const kGdiplus = ::testing::AddGlobalTestEnvironment(new qortest::GdiplusEnvironment);

void SendMouse(HWND window, int x, int y, DWORD flags) { MouseAtScreen(ToScreen(window, x, y), flags); }

}  // namespace

HWND TestDialog::Show(HWND owner) {
    HWND frame = CreateFrame(owner);
    if (!frame) return nullptr;
    ZuFrame::Centre(frame, owner);
    ZuFrame::BringToForeground(frame);
    Pump(this, 100);
    return frame;
}

int TestDialog::Count(UINT code, uint32_t item) const {
    return static_cast<int>(std::count_if(notices.begin(), notices.end(),
                                          [&](const Notice& n) { return n.code == code && n.item == item; }));
}

int TestDialog::Count(UINT code) const {
    return static_cast<int>(
        std::count_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.code == code; }));
}

std::vector<UINT> TestDialog::Codes() const {
    std::vector<UINT> codes;
    for (const Notice& n : notices) codes.push_back(n.code);
    return codes;
}

LRESULT TestDialog::OnInit(UINT, WPARAM, LPARAM, BOOL&) {
    if (onInit) onInit(*this);
    return TRUE;
}

LRESULT TestDialog::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->code < ZN_CLICK || hdr->code > ZN_ITEM_PRESS) {
        handled = FALSE;
        return 0;
    }
    Notice n;
    n.code = hdr->code;
    n.from = hdr->hwndFrom;
    n.idFrom = hdr->idFrom;
    n.item = reinterpret_cast<const ZuNmItem*>(hdr)->itemId;
    if (hdr->code == ZN_CLICK) {
        const char* cls = reinterpret_cast<const ZuNmClick*>(hdr)->itemClass;
        n.itemClass = cls ? cls : "(null)";
    }
    notices.push_back(n);
    if (onNotice) onNotice(*this, n);
    return 0;
}

LRESULT TestDialog::OnApp(UINT, WPARAM, LPARAM, BOOL&) {
    if (onApp) onApp(*this);
    return 0;
}

void LoadTables() {
    static bool done = false;
    if (done) return;
    ZuSkinTable::LoadSkins(60000);
    ZuStyleTable::LoadStyles(60001);
    ZuString::LoadStrings(60002);
    done = true;
}

void Pump(TestDialog* dialog, int ms) {
    qortest::PumpFor(static_cast<DWORD>(ms), [dialog](MSG& msg) {
        return dialog && dialog->Hwnd() && dialog->PreTranslateMessage(&msg);
    });
}

POINT ToScreen(HWND window, int x, int y) {
    POINT p = {x, y};
    ::ClientToScreen(window, &p);
    return p;
}

void MouseAtScreen(POINT p, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    in.mi.dx = static_cast<LONG>((p.x * 65536 + cx - 1) / cx);
    in.mi.dy = static_cast<LONG>((p.y * 65536 + cy - 1) / cy);
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
    ::SendInput(1, &in, sizeof(in));
}

void MouseMove(HWND window, int x, int y) { SendMouse(window, x, y, 0); }
void MouseDown(HWND window, int x, int y) { SendMouse(window, x, y, MOUSEEVENTF_LEFTDOWN); }
void MouseUp(HWND window, int x, int y) { SendMouse(window, x, y, MOUSEEVENTF_LEFTUP); }

void Keys(std::initializer_list<std::pair<WORD, bool>> keys) {
    std::vector<INPUT> inputs;
    for (const auto& k : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k.first;
        in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(k.first, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = k.second ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

RECT WindowRect(HWND window) {
    RECT r = {};
    ::GetWindowRect(window, &r);
    return r;
}

RECT ClientRect(HWND window) {
    RECT r = {};
    ::GetClientRect(window, &r);
    return r;
}

std::string SaveShot(const Bitmap& bitmap, const char* name) {
    const std::string path = BinaryDir() + "/" + name;
    return !BinaryDir().empty() && SavePng(bitmap, WindowsPath(path)) ? path : "";
}

}  // namespace qortest
