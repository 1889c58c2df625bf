// An owned system string (BSTR), in the style of UniqueHandle.h.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "platform/UniqueHandle.h"

namespace qor {

struct BstrTraits {
    using Type = BSTR;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type s) noexcept { ::SysFreeString(s); }
};
using UniqueBstr = UniqueHandle<BstrTraits>;

// A system string holding every unit of `text`, NULs included; empty when out of memory.
inline UniqueBstr MakeBstr(const std::wstring& text) {
    return UniqueBstr(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// The whole text of a system string (its length, not its first NUL, ends it); empty for null.
inline std::wstring BstrText(BSTR text) {
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

}  // namespace qor
