// The release keys as a signed, versioned document, so that a rotation reaches every client signed:
// version N+1 is taken only when a threshold of version N's keys and a threshold of its own keys
// signed it. Version 0 is the set qorver.dat pins.
//
//   qor-keyset 1
//   version <N, from 1>
//   threshold <k>
//   key <public key, base64>        (one line per key, 1 to 16, each once)
//   end
//   signature ed25519 <public key, base64> <signature of every byte above, base64>   (one or more)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"

namespace qor {

constexpr size_t kMaxKeySetKeys = 16;

struct KeySet {
    uint64_t version = 0;
    unsigned threshold = 1;
    std::vector<PublicKey> keys;
};

// "keyset<version>.sig", in the server's folder of channels.
std::wstring KeySetFileName(uint64_t version);
// "keyset.sig" beside them: a copy of the highest version, which a client up to date asks for
// conditionally. It names the version to walk to and vouches for nothing: each step is checked.
std::wstring NewestKeySetFileName();

std::string KeySetBody(const KeySet& set);
// Strict parse; no signature is checked.
bool ParseSignedKeySet(const std::string& bytes, KeySet* set, SignedManifest* text, std::string* error);

// Why a key set was refused, for a caller that words it in a language of its own; `why` words it
// for the release tool.
struct KeySetRefusal {
    enum class Kind { kMalformed, kWrongVersion, kTooFewOfPrevious, kTooFewOfItsOwn };
    Kind kind = Kind::kMalformed;
    uint64_t version = 0;  // the document's own version (kWrongVersion)
    size_t signers = 0;    // the distinct keys that validly signed, of the set that fell short
    unsigned needed = 0;   // that set's threshold
};

// True when `bytes` is version previous.version + 1, signed by `previous.threshold` distinct keys
// of `previous` and by its own threshold of its own keys.
bool CheckKeySetRotation(const std::string& bytes, const KeySet& previous, KeySet* next, std::string* why,
                         KeySetRefusal* refusal = nullptr);

}  // namespace qor
