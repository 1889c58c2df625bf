/*
 * Converts between UTF-16 and a code page by calling the Windows function twice: once to measure,
 * once to fill a string of exactly that size. The ANSI and UTF-8 pairs pass their code page to the
 * two general functions without asking for the success flag, so a failure there looks like empty
 * text.
 */
#include "platform/TextConvert.h"

#include <climits>

namespace qor {

std::string ToCodePage(UINT codePage, const wchar_t* text, size_t length, bool* ok) {
    if (ok) *ok = true;
    // Empty text is a success of its own: the Windows call rejects a zero length, which would read
    // as a failure.
    if (length == 0) return std::string();
    if (length > INT_MAX) {
        if (ok) *ok = false;
        return std::string();
    }
    int n = ::WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        if (ok) *ok = false;
        return std::string();
    }
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromCodePage(UINT codePage, const char* text, size_t length, bool* ok) {
    if (ok) *ok = true;
    if (length == 0) return std::wstring();
    // The Windows calls take an int length; a larger one would turn negative or be cut by the
    // cast.
    if (length > INT_MAX) {
        if (ok) *ok = false;
        return std::wstring();
    }
    int n = ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) {
        if (ok) *ok = false;
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &out[0], n);
    return out;
}

std::string ToAnsi(const std::wstring& text) { return ToCodePage(CP_THREAD_ACP, text.data(), text.size()); }
std::wstring FromAnsi(const std::string& text) {
    return FromCodePage(CP_THREAD_ACP, text.data(), text.size());
}
std::string ToUtf8(const std::wstring& text) { return ToCodePage(CP_UTF8, text.data(), text.size()); }
std::wstring FromUtf8(const std::string& text) { return FromCodePage(CP_UTF8, text.data(), text.size()); }

}  // namespace qor
