/*
 * Opens links through one process-wide function pointer that starts as ShellOpen; passing null to
 * SetOpener restores ShellOpen, so Open has a function to call.
 */
#include "skin/view/ZuLinkOpener.h"

#include <shellapi.h>

namespace ZuLink {
namespace {
Opener g_opener = &ShellOpen;
}

void ShellOpen(HWND owner, const std::wstring& target) {
    ::ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

Opener SetOpener(Opener opener) {
    Opener previous = g_opener;
    g_opener = opener ? opener : &ShellOpen;
    return previous;
}

void Open(HWND owner, const std::wstring& target) { g_opener(owner, target); }

}  // namespace ZuLink
