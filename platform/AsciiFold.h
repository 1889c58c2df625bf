// Comparison of names that ignores the case of ASCII letters only: switch names, module names,
// check values and signer names are ASCII by contract, and folding anything beyond A-Z would make
// the result depend on the locale.
#pragma once
#include <string>

namespace qor {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

namespace detail {
template <typename Char>
int AsciiFoldCompare(const std::basic_string<Char>& a, const std::basic_string<Char>& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const Char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace detail

// Negative, 0 or positive as `a` sorts before, with or after `b` once ASCII letters are folded.
inline int AsciiFoldCompare(const std::wstring& a, const std::wstring& b) {
    return detail::AsciiFoldCompare(a, b);
}

inline bool AsciiFoldEqual(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && detail::AsciiFoldCompare(a, b) == 0;
}
inline bool AsciiFoldEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && detail::AsciiFoldCompare(a, b) == 0;
}

// Ordering for maps keyed by such names.
struct AsciiFoldLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return AsciiFoldCompare(a, b) < 0; }
};

}  // namespace qor
