// Renewing a channel's timestamp with the online timestamp key, on a schedule: the timestamp
// names the manifest the tree holds now and expires within hours.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/manifest/ReleaseKey.h"

namespace qor {

constexpr int kDefaultTimestampHours = 24;
constexpr int kMaxTimestampHours = 720;

struct TimestampResult {
    bool ok = false;
    std::wstring error;
    uint64_t sequence = 0;  // of the manifest it names
    int64_t expires = 0;
};

// Writes index<channel>.ts beside the manifest (under a temporary name, then renamed). Refused
// when the tree has no well-formed manifest or it has expired.
TimestampResult TimestampChannel(const std::wstring& outputRoot, const std::wstring& channel,
                                 const SecretKey& key, int expiresHours);

}  // namespace qor
