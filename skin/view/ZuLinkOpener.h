// Opens a window object's link target. The shell call sits behind a replaceable function so that
// tests can see what would be opened without starting a browser.
#pragma once
#include <windows.h>

#include <string>

using ZuLinkOpener = void (*)(HWND owner, const std::wstring& target);

// ShellExecuteW with the "open" verb, shown normally.
void ZuShellOpen(HWND owner, const std::wstring& target);
// The opener in use (ZuShellOpen unless replaced); returns the previous one.
ZuLinkOpener SetZuLinkOpener(ZuLinkOpener opener);
void ZuOpenLink(HWND owner, const std::wstring& target);
