/*
 * Derives ASCII folder names for the server and works out which name a client's request reaches.
 * RequestPath and ServedName both start from ComposedBytes, so they describe the same request.
 */
#include "tools/qorpub/ServerNames.h"

#include "platform/TextConvert.h"
#include "transfer/FileCheck.h"

namespace qor {
namespace {

bool IsPlainChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_' || c == L'.';
}

std::string ComposedBytes(const std::string& utf8Path, bool ansi) {
    return ansi ? ToAnsi(FromUtf8(utf8Path)) : utf8Path;
}

}  // namespace

bool IsPlainServerName(const std::wstring& name) {
    // Also true for an empty name, so this one test refuses "", "." and "..".
    if (name.find_first_not_of(L'.') == std::wstring::npos) return false;
    for (wchar_t c : name)
        if (!IsPlainChar(c)) return false;
    return true;
}

std::wstring ServerFolderName(const std::wstring& name) {
    if (IsPlainServerName(name)) return name;
    std::wstring plain;
    for (wchar_t c : name) plain += IsPlainChar(c) ? c : L'_';
    const std::string utf8 = ToUtf8(name);
    // "Añb" and "Aéb" both become "A_b"; the digits, taken from the full UTF-8 name, tell them
    // apart.
    return plain + L"-" + ComputeBytesCheck(utf8.data(), utf8.size(), nullptr).substr(0, 8);
}

std::string RequestPath(const std::string& utf8Path, bool ansi) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, or bytes from 80 up could index kHex below zero. E4 gives "%E4".
    for (unsigned char c : ComposedBytes(utf8Path, ansi)) {
        if (c > 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool ServedName(const std::string& utf8Path, bool ansi, std::wstring* name) {
    const std::string bytes = ComposedBytes(utf8Path, ansi);
    bool ok = false;
    *name = FromCodePage(CP_UTF8, bytes.data(), bytes.size(), &ok);
    // Converting back must restore the same bytes, which catches replaced characters.
    return ok && ToUtf8(*name) == bytes;
}

}  // namespace qor
