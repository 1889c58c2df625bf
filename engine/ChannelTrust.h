// Signed channels on the client: the release keys qorver.dat pins ([qor] pubkey=, threshold=), and
// what a channel's signed manifest vouches for. Without a key nothing of this is used.
#pragma once
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/SignedChannelResults.h"

namespace qor {

class TransferSession;

enum class ReleaseKeySetting {
    kNone,              // no pubkey=: channels are not checked
    kKeys,              // one or more keys
    kInvalid,           // an empty value or one that is not a list of keys: every channel fails rather
                        // than going unchecked
    kInvalidThreshold,  // threshold= is not a number from 1 to the number of distinct keys
    kInvalidTimestamp,  // timestamp= is not a key, or timestampage= not a number of hours
};

constexpr unsigned kDefaultTimestampAgeHours = 24;

struct ReleaseKeys {
    std::vector<PublicKey> keys;
    unsigned threshold = 1;  // distinct keys among them that must sign a manifest
    // timestamp=: the online key whose timestamp must name each channel's manifest
    bool hasTimestampKey = false;
    PublicKey timestampKey;
    unsigned timestampAgeHours = kDefaultTimestampAgeHours;  // timestampage=
    bool keySets = false;  // keysets=1: rotations delivered signed are taken (KeySetRotation)
};
ReleaseKeySetting ReadReleaseKeys(ReleaseKeys* keys);

// What the accepted manifest of one channel says; an unsigned channel trusts by check value alone.
class ChannelTrust {
public:
    bool Signed() const { return signed_; }
    uint64_t Sequence() const { return manifest_.sequence; }
    void Accept(const ChannelManifest& manifest);

    // The signed item for an index's path or a file's server path below the channel folder (the
    // engine's own spelling, "/" separated); null when the manifest does not list it.
    const ManifestItem* Index(const std::wstring& path) const;
    const ManifestItem* File(const std::wstring& path) const;

private:
    bool signed_ = false;
    ChannelManifest manifest_;
};

// Fetches index<channel>.sig from beside the channel's top index into "update\", checks its
// signatures, channel, expiry and sequence (and with a timestamp key the channel's timestamp), and
// stores an accepted sequence with the key set it was accepted under; a sequence stored under
// another key set is no floor. 0 with `trust`
// accepting the manifest, or a negative code (a transfer failure, or a signed-channel code).
// `session` (may be null) is the job's transfer handle. `unconditional` asks without the kept
// copy's validators, for a manifest that may have changed within this run.
int FetchChannelManifest(const std::wstring& channel, const ReleaseKeys& keys, ChannelTrust* trust,
                         TransferSession* session = nullptr, bool unconditional = false);

}  // namespace qor
