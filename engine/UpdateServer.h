// Where the update server is: its base address comes from qorver.dat beside the program
// ([qor] server=...), with the production server as the default.
#pragma once
#include <string>

namespace qor {

extern const wchar_t kDefaultUpdateServer[];

// The base address without a trailing "/".
std::wstring GetUpdateServerBase();

// base + "/dravo/2011/addval/<channel>/"
std::wstring GetChannelBaseAddress(const std::wstring& channel);

}  // namespace qor
