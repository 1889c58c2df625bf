// Where the "signing" fixture left its signed files.
#pragma once
#include <string>

#include "tests/support/TestPaths.h"

namespace qortest {

// <stem>.<variant>.<ext> made by the fixture; variants: unsigned, maker, maker-cjk, other, lookalike,
// tampered.
inline std::wstring Signed(const wchar_t* stem, const wchar_t* variant, const wchar_t* ext = L"dll") {
    return BuildPath(std::wstring(L"signing\\") + stem + L"." + variant + L"." + ext);
}

}  // namespace qortest
