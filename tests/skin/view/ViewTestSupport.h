// Test stand-ins for a skinned dialog: a dialog class over the frame that records what reaches
// it, real input through SendInput, a message pump that goes through the frame's pre-translation,
// and a 32-bit bitmap to print the view into and save as PNG.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "skin/view/CZuDialogImpl.h"
#include "tests/support/Canvas.h"

namespace qortest {

struct Notice {
    UINT code = 0;
    HWND from = nullptr;
    UINT_PTR idFrom = 0;
    uint32_t item = 0;
    std::string itemClass;
};

class TestDialog : public CZuDialogImpl<TestDialog> {
public:
    explicit TestDialog(int layoutId = 1) : CZuDialogImpl<TestDialog>(layoutId) {}

    std::vector<Notice> notices;  // toolkit notifications (codes 1 to 7)
    std::function<void(TestDialog&)> onInit;
    std::function<void(TestDialog&)> onApp;  // runs on a posted WM_APP
    std::function<void(TestDialog&, const Notice&)> onNotice;
    std::vector<WPARAM> vscrolls;  // WM_VSCROLL that reached the frame
    std::vector<WPARAM> commands;  // WM_COMMAND that reached the frame
    int messagesAfterEnd = 0;      // messages dispatched to the frame after EndModal
    bool ended = false;

    int Count(UINT code, uint32_t item) const;
    int Count(UINT code) const;
    std::vector<UINT> Codes() const;
    void Forget() { notices.clear(); }
    void End(int code) {
        ended = true;
        EndModal(code);
    }
    // The frame as RunModal shows it, without entering the loop.
    HWND Show(HWND owner = nullptr);

    QOR_BEGIN_MSG_MAP(TestDialog)
        if (ended) ++messagesAfterEnd;
        QOR_MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        QOR_MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        QOR_MESSAGE_HANDLER(WM_APP, OnApp)
        QOR_MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
        QOR_MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        QOR_CHAIN_MSG_MAP(CZuDialogImpl<TestDialog>)
    QOR_END_MSG_MAP()

private:
    LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnApp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
        commands.push_back(wParam);
        handled = FALSE;  // IDOK and IDCANCEL go on to the frame
        return 0;
    }
    LRESULT OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
        vscrolls.push_back(wParam);
        return 0;
    }
};

// Loads the program's skins, styles and strings once.
void LoadTables();

// Runs queued messages for about `ms` milliseconds, through the dialog's pre-translation.
void Pump(TestDialog* dialog, int ms = 60);

// Real input at screen coordinates of a window's client point.
void MouseMove(HWND window, int x, int y);
void MouseDown(HWND window, int x, int y);
void MouseUp(HWND window, int x, int y);
// The same at a screen point.
void MouseAtScreen(POINT screen, DWORD flags = 0);
POINT ToScreen(HWND window, int x, int y);
void Keys(std::initializer_list<std::pair<WORD, bool>> keys);  // (virtual key, down)

RECT WindowRect(HWND window);
RECT ClientRect(HWND window);

// A 32-bit top-down bitmap to print into, and its pixels saved as a PNG in the build folder;
// the path written, or "" on failure.
using Bitmap = qortest::Canvas;
std::string SaveShot(const Bitmap& bitmap, const char* name);

}  // namespace qortest
