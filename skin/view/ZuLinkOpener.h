// Opens a window object's link target. The shell call sits behind a replaceable function so that
// tests can see what would be opened without starting a browser.
#pragma once
#include <windows.h>

#include <string>

namespace ZuLink {

using Opener = void (*)(HWND owner, const std::wstring& target);

// ShellExecuteW with the "open" verb, shown normally.
void ShellOpen(HWND owner, const std::wstring& target);
// The opener in use (ShellOpen unless replaced); returns the previous one.
Opener SetOpener(Opener opener);
void Open(HWND owner, const std::wstring& target);

}  // namespace ZuLink
