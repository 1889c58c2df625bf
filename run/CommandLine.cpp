#include "run/CommandLine.h"

namespace qor {

int g_firstInstance = 0;
int g_secondInstance = 0;

bool CommandLine::FoldLess::operator()(const std::wstring& a, const std::wstring& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool CommandLine::Parse(const wchar_t* text) {
    if (!text) return false;
    raw_ = text;
    // TODO(build base): the scanning table.
    return true;
}

bool CommandLine::HasSwitch(const std::wstring& name) const { return switches_.count(name) != 0; }

std::wstring CommandLine::GetValue(const std::wstring& name) const {
    auto it = switches_.find(name);
    return it == switches_.end() ? std::wstring() : it->second;
}

}  // namespace qor
