// A signed channel's timestamp on the client ([qor] timestamp=): fetched beside the manifest with
// the kept copy's validators (a 304 when it has not been renewed), checked against the manifest
// just accepted, and its issue time kept as a floor per channel.
#pragma once
#include <cstdint>
#include <string>

namespace qor {

class TransferSession;
struct ReleaseKeys;

// 0 when the timestamp is valid for the manifest whose signed text is `manifestBody`, with `sequence`;
// kTimestampResult when it is missing or refused; a transfer failure's code otherwise.
// `newerManifest`: refused because it validly names a later manifest than this one, as when a
// publication put both in place between the two requests.
int FetchChannelTimestamp(const std::wstring& channel, const ReleaseKeys& keys,
                          const std::string& manifestBody, uint64_t sequence, TransferSession* session,
                          bool unconditional, bool* newerManifest);

}  // namespace qor
