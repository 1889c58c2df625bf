/* Stand-in for the member service's running host process: the hidden report window.
   qorhost_standin.exe <instance number> <record file> [reply text] [lifetime ms]
   Each report received is appended to the record file as one UTF-8 line "name<TAB>text" (an
   empty field when the parameter carried no atom). With a reply text the report is answered with
   a fresh global atom of that text. The window closes on WM_CLOSE or when its lifetime (default
   60 s) is over. */
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "StandinSupport.h"

static UINT g_reportMessage;
static const wchar_t* g_recordPath = L"";
static const wchar_t* g_reply = L"";

static void AtomText(WPARAM atom, wchar_t* out, int size) {
    out[0] = 0;
    if (atom == 0) return;
    int n = (int)GlobalGetAtomNameW((ATOM)atom, out, size);
    out[n] = 0;
}

static void RecordReport(WPARAM nameAtom, LPARAM textAtom) {
    wchar_t name[260], text[260], line[600];
    AtomText(nameAtom, name, 256);
    AtomText((WPARAM)textAtom, text, 256);
    int n = wsprintfW(line, L"%s\t%s\n", name, text);
    StandinAppendUtf8(g_recordPath, line, n);
}

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == g_reportMessage && g_reportMessage != 0) {
        RecordReport(wParam, lParam);
        /* A tidy host: the atoms that carried the report are not needed any more. */
        if (wParam) GlobalDeleteAtom((ATOM)wParam);
        if (lParam) GlobalDeleteAtom((ATOM)lParam);
        return g_reply[0] ? (LRESULT)GlobalAddAtomW(g_reply) : 0;
    }
    switch (message) {
        case WM_TIMER:
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    int number = _wtoi(argv[1]);
    g_recordPath = argv[2];
    if (argc > 3) g_reply = argv[3];
    UINT lifetime = argc > 4 ? (UINT)_wtoi(argv[4]) : 60000;

    wchar_t className[64], title[64], messageName[64];
    wsprintfW(className, L"%d\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}", number);
    wsprintfW(title, L"%d\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}", number);
    wsprintfW(messageName, L"%d\\{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}", number);
    g_reportMessage = RegisterWindowMessageW(messageName);

    WNDCLASSW wc = {0};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc)) return 3;
    /* Top level and never shown: FindWindowW does not see message-only windows. */
    HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL, instance, NULL);
    if (!window) return 4;
    SetTimer(window, 1, lifetime, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    LocalFree(argv);
    return 0;
}
