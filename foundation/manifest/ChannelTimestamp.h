// A channel's timestamp: a small file signed by an online key, renewed on a schedule, that names
// the current manifest and expires within hours, so a server that keeps serving an old manifest
// is noticed long before the manifest expires. The release keys stay offline.
//
//   qor-timestamp 1
//   channel <name>
//   manifest <sha-256 of the manifest's signed text> <its sequence>
//
// The signed text, not the file: a signature added to the manifest leaves its timestamp valid.
//   issued <YYYY-MM-DDTHH:MM:SSZ>
//   expires <YYYY-MM-DDTHH:MM:SSZ>
//   end
//   signature ed25519 <public key, base64> <signature of every byte above, base64>
#pragma once
#include <cstdint>
#include <string>

#include "foundation/manifest/ReleaseKey.h"
#include "foundation/sha256/Sha256.h"

namespace qor {

struct ChannelTimestamp {
    std::string channel;  // UTF-8
    Sha256Digest manifest{};
    uint64_t sequence = 0;
    int64_t issued = 0;  // seconds since 1970-01-01 00:00 UTC
    int64_t expires = 0;
};

// "index<channel>.ts", beside the manifest.
std::wstring TimestampFileName(const std::wstring& channel);
// The latest issue time this program folder accepted, below "update" (a sequence file).
std::wstring TimestampFloorPath(const std::wstring& channel);

std::string TimestampBody(const ChannelTimestamp& timestamp);
bool WriteSignedTimestamp(const ChannelTimestamp& timestamp, const SecretKey& key, std::string* bytes);
// Strict parse; the signature is not checked.
bool ParseSignedTimestamp(const std::string& bytes, ChannelTimestamp* out, std::string* error);

struct TimestampExpectation {
    PublicKey key;
    std::string channel;  // UTF-8; compared ignoring the case of ASCII letters
    Sha256Digest manifest{};
    uint64_t sequence = 0;
    int64_t now = 0;
    int64_t maxAge = 0;  // seconds a timestamp may be old, whatever its expiry says
    bool hasLastIssued = false;
    int64_t lastIssued = 0;
};

// Why a timestamp was refused, for a caller that words it in its own language.
struct TimestampRefusal {
    enum class Kind {
        kMalformed,
        kNotSigned,
        kOtherChannel,
        kOtherManifest,
        kExpired,
        kTooOld,
        kOlderThanAccepted
    };
    Kind kind = Kind::kMalformed;
};

// Signature first; then the channel, the manifest it names, its expiry and age, and that it is
// not older than one accepted before. False with `why` (and `refusal`) when anything fails; `out`
// holds what a validly signed text says even then (the channel untouched when the signature failed).
bool CheckSignedTimestamp(const std::string& bytes, const TimestampExpectation& expect, ChannelTimestamp* out,
                          std::string* why, TimestampRefusal* refusal = nullptr);

}  // namespace qor
