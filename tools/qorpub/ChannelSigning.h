// Signing a published channel tree with the release key, and checking a tree against its
// manifest before it goes to the server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "tools/qorpub/StagedFiles.h"

namespace qor {

constexpr int kDefaultExpiryDays = 30;

struct SignOptions {
    std::wstring outputRoot;  // the server's base folder, as published
    std::wstring channel;
    int expiresDays = kDefaultExpiryDays;
    bool hasSequence = false;  // otherwise the publishing time, or one more than the tree's last
    uint64_t sequence = 0;
    bool severalSignatures = false;  // format 2, which further keys can sign (AddSignature)
    // Indexes of a publication not yet in place: signed as they are, then put in place right
    // before the manifest. When the tree cannot be signed they are removed, and the release in
    // place stays as it was.
    std::vector<StagedFile> staged;
    // With a timestamp key, the channel's timestamp naming the new manifest goes in place right
    // after it, so clients with timestamp= never meet the new manifest with the old timestamp.
    const SecretKey* timestampKey = nullptr;
    int timestampHours = 24;
};

struct SignResult {
    bool ok = false;
    std::wstring error;
    std::vector<std::wstring> faults;  // why the tree could not be signed
    uint64_t sequence = 0;
    int64_t expires = 0;
    size_t indexes = 0;
    size_t files = 0;
    size_t signatures = 0;  // lines in the manifest now
};

// Reads the tree as a client would and writes index<channel>.sig beside its top index. A tree
// that a client would fail on is not signed.
SignResult SignChannel(const SignOptions& options, const SecretKey& key);

// Adds `key`'s signature to a manifest of format 2 without changing the signed text: for a second
// release engineer, who checks the tree against the manifest first. Refused when the tree or the
// manifest has a fault, a signature already there does not verify with the key it names, or
// `key` signed it already.
SignResult AddSignature(const std::wstring& outputRoot, const std::wstring& channel, const SecretKey& key);

struct VerifyReport {
    std::vector<std::wstring> faults;  // any one makes the tree unfit to serve
    std::vector<std::string> unnamed;  // files below the channel folder that nothing names
    bool pinned = false;               // checked against keys given by the caller
    SignedManifest manifest;           // its `signers`: the keys whose signature verified
    bool hasManifest = false;
};

// Without `keys` every signature is checked against the key its own line names, which proves the
// text intact but not who signed it; with them, `threshold` distinct ones must have signed.
VerifyReport VerifyChannel(const std::wstring& outputRoot, const std::wstring& channel,
                           const std::vector<PublicKey>& keys, unsigned threshold = 1);

}  // namespace qor
