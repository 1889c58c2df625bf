// Where the update server is: its base address comes from qorver.dat beside the program
// ([qor] server=...), with the production server as the default.
#pragma once
#include <cstdint>
#include <string>

namespace qor {

extern const wchar_t kDefaultUpdateServer[];

// The base address without a trailing "/".
std::wstring GetUpdateServerBase();

// base + "/dravo/2011/addval/<channel>/"
std::wstring GetChannelBaseAddress(const std::wstring& channel);

constexpr int kDefaultConnections = 6;
constexpr int kMaxConnections = 16;

// How many of a channel's files are fetched at a time: [qor] connections=, 1 to 16 (a value
// outside is taken as the nearest bound), kDefaultConnections without it.
int GetConnectionCount();

// The unpacking limit for a channel's files: [qor] maxfile=<MiB>, 64 to 4096 (FileLimitOfMiB),
// 64 MiB without it.
uint64_t GetMaxFileBytes();

}  // namespace qor
