// The signed manifest of one update channel: which bytes of every index and every listed file a
// client may accept, for which channel, in which order of releases and until when.
//
// The file is UTF-8 text with LF line ends, served beside the channel's top index:
//
//   qor-manifest <1, or 2 when several keys may sign>
//   channel <name>
//   sequence <number that only grows>
//   published <YYYY-MM-DDTHH:MM:SSZ>
//   expires <YYYY-MM-DDTHH:MM:SSZ>
//   index <sha-256 of the packed index as served> <its size> <path below the channel folder>
//   file <sha-256 of the unpacked content> <its size> <server path below the channel folder>
//   end
//   signature ed25519 <public key, base64> <signature of every byte above, base64>
//   (format 2: further signature lines, one per key, each over the same bytes)
//
// Item paths use "/" and are the rest of their line; they are compared exactly.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/manifest/ReleaseKey.h"
#include "foundation/sha256/Sha256.h"

namespace qor {

struct ManifestItem {
    Sha256Digest sha256{};
    uint64_t size = 0;
    bool operator==(const ManifestItem& other) const { return sha256 == other.sha256 && size == other.size; }
};

// Format 2 lets further release engineers add their signatures to a signed text (k of n keys).
constexpr int kSingleSignatureFormat = 1;
constexpr int kSeveralSignaturesFormat = 2;
constexpr size_t kMaxManifestSignatures = 16;
// A sequence may run at most this far ahead of the publishing time in seconds: qorpub's sequences
// are that time or a little above it, and a stolen key cannot set a floor no later release reaches.
constexpr uint64_t kSequenceMarginSeconds = 366ull * 86400;

struct ChannelManifest {
    int format = kSingleSignatureFormat;
    std::string channel;  // UTF-8
    uint64_t sequence = 0;
    int64_t published = 0;  // seconds since 1970-01-01 00:00 UTC
    int64_t expires = 0;
    std::map<std::string, ManifestItem> indexes;  // UTF-8 paths
    std::map<std::string, ManifestItem> files;
};

// The manifest's file name beside the top index "index<channel>.dat".
std::wstring ManifestFileName(const std::wstring& channel);

// The signed text (everything up to and including "end\n"). Items in path order.
std::string ManifestBody(const ChannelManifest& manifest);
bool WriteSignedManifest(const ChannelManifest& manifest, const SecretKey& key, std::string* bytes);

struct ManifestSignature {
    PublicKey key;  // as the signature line names it: a hint, trusted only when it is a pinned key
    Signature signature{};
};

struct SignedManifest {
    ChannelManifest manifest;
    std::string body;                           // the exact bytes the signatures cover
    std::vector<ManifestSignature> signatures;  // in the file's order, at least one
    // The first line's key as parsed; once checked, the first pinned key that verified.
    PublicKey signer;
    std::vector<PublicKey> signers;  // once checked: every distinct pinned key that verified
};

// The distinct keys among `keys` that made a signature of `manifest`; each key counts once, however
// many lines it signed.
std::vector<PublicKey> VerifiedSigners(const SignedManifest& manifest, const std::vector<PublicKey>& keys);

// A manifest file with one more signature line by `key`, over the same signed text. False when the
// key cannot sign.
bool AddManifestSignature(const std::string& bytes, const SignedManifest& parsed, const SecretKey& key,
                          std::string* out);

// The lines of a signed text, each ended by LF (not included); false when the last has no line end.
bool SplitTextLines(const std::string& text, std::vector<std::string>* lines, std::string* error);

// Splits a signed file into its text (up to and including the line end after "end") and the
// signature lines after it (one to kMaxManifestSignatures); nothing is verified.
bool SplitSignedText(const std::string& bytes, std::string* body, std::vector<ManifestSignature>* signatures,
                     std::string* error);

// Strict parse of a whole manifest file; the signature is not checked. `error` says what is wrong.
bool ParseSignedManifest(const std::string& bytes, SignedManifest* out, std::string* error);

enum class ManifestVerdict {
    kAccepted,
    kUnsigned,      // malformed, or no pinned key made the signature
    kWrongChannel,  // signed for another channel
    kExpired,       // past its expiry time
    kRollback,      // older than a manifest this program folder accepted before
};

struct ManifestExpectation {
    std::vector<PublicKey> keys;  // `threshold` distinct ones among them must have signed
    unsigned threshold = 1;
    std::string channel;  // UTF-8; compared ignoring the case of ASCII letters
    int64_t now = 0;
    bool hasLastSequence = false;
    uint64_t lastSequence = 0;
};

// Signature first, over the exact bytes; only a signed text is read any further. `out` is filled
// when the manifest is accepted, and also when too few distinct configured keys signed it (its
// `signers` say which did).
ManifestVerdict CheckSignedManifest(const std::string& bytes, const ManifestExpectation& expect,
                                    SignedManifest* out, std::string* why);

// A decimal number as the manifest writes one: digits only, no leading zero, below 2^64.
bool ParseManifestNumber(const std::string& text, uint64_t* value);

// "YYYY-MM-DDTHH:MM:SSZ" <-> seconds since 1970 (UTC), years 1970 to 9999.
std::string FormatUtcTime(int64_t seconds);
bool ParseUtcTime(const std::string& text, int64_t* seconds);
int64_t UtcNow();

}  // namespace qor
