// Renewing a channel's timestamp with the online timestamp key, on a schedule: the timestamp
// names the manifest the tree holds now and expires within hours.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/manifest/ChannelManifest.h"

namespace qor {

constexpr int kDefaultTimestampHours = 24;
constexpr int kMaxTimestampHours = 720;

struct TimestampResult {
    bool ok = false;
    std::wstring error;
    uint64_t sequence = 0;  // of the manifest it names
    int64_t expires = 0;
};

// The signed timestamp naming `manifest`, issued now; refused for a manifest that has expired.
bool SignedTimestampFor(const SignedManifest& manifest, const SecretKey& key, int expiresHours,
                        std::string* text, int64_t* expires, std::wstring* error);

// Writes index<channel>.ts beside the manifest (under a temporary name, then renamed). Refused
// when the tree has no well-formed manifest or it has expired.
TimestampResult TimestampChannel(const std::wstring& outputRoot, const std::wstring& channel,
                                 const SecretKey& key, int expiresHours);

}  // namespace qor
