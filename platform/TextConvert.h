// Conversions at the program's edges: UTF-16 inside, ANSI code page or UTF-8 outside.
#pragma once
#include <windows.h>

#include <string>

namespace qor {

// The code page Windows reports for the calling thread (CP_THREAD_ACP).
std::string ToAnsi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// Any code page; `ok` (optional) tells whether the conversion succeeded.
std::string ToCodePage(UINT codePage, const wchar_t* text, size_t length, bool* ok = nullptr);
std::wstring FromCodePage(UINT codePage, const char* text, size_t length, bool* ok = nullptr);

}  // namespace qor
