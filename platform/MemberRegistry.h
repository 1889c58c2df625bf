// Where the member service keeps what the program reads and writes, below HKEY_CURRENT_USER. The
// run modes, the dialog and the transfer's proxy settings meet here, and so do the tests.
#pragma once
#include <string>

namespace qor {

// The member service's key, and its value that lists the registered modules ("a;b;c").
constexpr wchar_t kQorKey[] = L"Software\\Velmora\\Qor";
constexpr wchar_t kModuleListValue[] = L"3thmodule";

// The stored reinstall request: a REG_DWORD holding the feature id to enable again.
constexpr wchar_t kReinstallKey[] = L"Software\\Velmora\\Qor\\qor3th";
constexpr wchar_t kReinstallValue[] = L"NeedReInstall";

// The settings key of one instance of the member service (its proxy settings): kQorKey\<n>.
inline std::wstring MemberInstanceKey(int instance) {
    return std::wstring(kQorKey) + L"\\" + std::to_wstring(instance);
}

}  // namespace qor
