#include "engine/SafeName.h"

namespace qor {
namespace {

// "..", and the forms the system's path rules shorten to it (trailing dots and blanks are dropped,
// so ".. " and "..." may resolve as the parent too).
bool IsParentComponent(const std::wstring& name, size_t begin, size_t end) {
    size_t dots = 0;
    for (size_t i = begin; i < end; ++i) {
        if (name[i] == L'.') ++dots;
        else if (name[i] != L' ') return false;
    }
    return dots >= 2;
}

}  // namespace

bool IsSafeRelativeName(const std::wstring& name) {
    if (name.empty()) return true;
    if (name[0] == L'\\' || name[0] == L'/') return false;  // rooted, or a UNC prefix
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        wchar_t c = i < name.size() ? name[i] : L'\\';
        if (c == L':' || c == L'\0') return false;
        if (c == L'\\' || c == L'/') {
            if (IsParentComponent(name, start, i)) return false;
            start = i + 1;
        }
    }
    return true;
}

bool IsSafeFileName(const std::wstring& name) {
    if (name.empty() || !IsSafeRelativeName(name)) return false;
    size_t last = name.find_last_of(L"\\/");
    size_t begin = last == std::wstring::npos ? 0 : last + 1;
    for (size_t i = begin; i < name.size(); ++i)
        if (name[i] != L'.' && name[i] != L' ') return true;
    return false;
}

bool IsCheckValueText(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (wchar_t c : text) {
        bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (!hex) return false;
    }
    return true;
}

std::wstring LocalSeparators(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

}  // namespace qor
