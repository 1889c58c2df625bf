// Signing a published channel tree with the release key, and checking a tree against its
// manifest before it goes to the server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"

namespace qor {

constexpr int kDefaultExpiryDays = 30;

struct SignOptions {
    std::wstring outputRoot;  // the server's base folder, as published
    std::wstring channel;
    int expiresDays = kDefaultExpiryDays;
    bool hasSequence = false;  // otherwise the publishing time, or one more than the tree's last
    uint64_t sequence = 0;
};

struct SignResult {
    bool ok = false;
    std::wstring error;
    std::vector<std::wstring> faults;  // why the tree could not be signed
    uint64_t sequence = 0;
    int64_t expires = 0;
    size_t indexes = 0;
    size_t files = 0;
};

// Reads the tree as a client would and writes index<channel>.sig beside its top index. A tree
// that a client would fail on is not signed.
SignResult SignChannel(const SignOptions& options, const SecretKey& key);

struct VerifyReport {
    std::vector<std::wstring> faults;  // any one makes the tree unfit to serve
    std::vector<std::string> unnamed;  // files below the channel folder that nothing names
    bool pinned = false;               // checked against a key given by the caller
    SignedManifest manifest;
    bool hasManifest = false;
};

// Without `key` the signature is checked against the key its own line names, which proves the
// text intact but not who signed it.
VerifyReport VerifyChannel(const std::wstring& outputRoot, const std::wstring& channel, const PublicKey* key);

}  // namespace qor
