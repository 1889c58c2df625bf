#include "index/SafeName.h"

#include "platform/AsciiFold.h"

namespace qor {
namespace {

bool OnlyDotsAndBlanks(const std::wstring& name, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
        if (name[i] != L'.' && name[i] != L' ') return false;
    return true;
}

// "..", and the forms the system's path rules shorten to it (trailing dots and blanks are dropped,
// so ".. " and "..." may resolve as the parent too).
bool IsParentComponent(const std::wstring& name, size_t begin, size_t end) {
    size_t dots = 0;
    for (size_t i = begin; i < end; ++i)
        if (name[i] == L'.') ++dots;
    return dots >= 2 && OnlyDotsAndBlanks(name, begin, end);
}

bool IsDeviceComponent(const std::wstring& name, size_t begin, size_t end) {
    // The system reads the part before the first dot, blanks around it dropped, as the device.
    size_t dot = name.find(L'.', begin);
    if (dot != std::wstring::npos && dot < end) end = dot;
    while (begin < end && name[begin] == L' ') ++begin;
    while (end > begin && name[end - 1] == L' ') --end;
    std::wstring base;
    for (size_t i = begin; i < end; ++i) base += AsciiLower(name[i]);
    if (base == L"con" || base == L"prn" || base == L"aux" || base == L"nul" || base == L"conin$" ||
        base == L"conout$")
        return true;
    if (base.size() != 4 || (base.compare(0, 3, L"com") != 0 && base.compare(0, 3, L"lpt") != 0))
        return false;
    const wchar_t digit = base[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

bool IsDeviceName(const std::wstring& component) { return IsDeviceComponent(component, 0, component.size()); }

bool IsSafeRelativeName(const std::wstring& name) {
    if (name.empty()) return true;
    if (name[0] == L'\\' || name[0] == L'/') return false;  // rooted, or a UNC prefix
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        wchar_t c = i < name.size() ? name[i] : L'\\';
        if (c == L':' || c == L'\0') return false;
        if (c == L'\\' || c == L'/') {
            if (IsParentComponent(name, start, i) || IsDeviceComponent(name, start, i)) return false;
            start = i + 1;
        }
    }
    return true;
}

bool IsSafeFileName(const std::wstring& name) {
    if (name.empty() || !IsSafeRelativeName(name)) return false;
    size_t last = name.find_last_of(L"\\/");
    size_t begin = last == std::wstring::npos ? 0 : last + 1;
    return !OnlyDotsAndBlanks(name, begin, name.size());
}

bool IsSafeChannelName(const std::wstring& name) {
    if (name.empty() || OnlyDotsAndBlanks(name, 0, name.size()) || IsDeviceName(name)) return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        if (std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) return false;
    }
    return true;
}

bool IsCheckValueText(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (wchar_t c : text) {
        bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace qor
