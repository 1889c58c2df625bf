#include "skin/view/ZuLinkOpener.h"

#include <shellapi.h>

namespace {
ZuLinkOpener g_opener = &ZuShellOpen;
}

void ZuShellOpen(HWND owner, const std::wstring& target) {
    ::ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

ZuLinkOpener SetZuLinkOpener(ZuLinkOpener opener) {
    ZuLinkOpener previous = g_opener;
    g_opener = opener ? opener : &ZuShellOpen;
    return previous;
}

void ZuOpenLink(HWND owner, const std::wstring& target) { g_opener(owner, target); }
