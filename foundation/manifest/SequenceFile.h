// The highest manifest sequence a program folder accepted for a channel: a small file below
// "update" that lets the client refuse an older, validly signed manifest. It names the trusted key
// set it was accepted under, so a floor set by a key since dropped stops binding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/manifest/ReleaseKey.h"
#include "foundation/sha256/Sha256.h"

namespace qor {

// The sequence file of a channel, relative to the program folder.
std::wstring SequenceFilePath(const std::wstring& channel);

struct AcceptedSequence {
    uint64_t sequence = 0;
    bool hasKeySet = false;  // files written before the key set was recorded bind whatever the set
    Sha256Digest keySet{};
};

// The same for the same distinct keys in any order and the same threshold.
Sha256Digest KeySetFingerprint(const std::vector<PublicKey>& keys, unsigned threshold);

// False when the file is missing or does not hold a sequence line (and at most a key set line).
bool ReadAcceptedSequence(const std::wstring& path, AcceptedSequence* accepted);
bool ReadAcceptedSequence(const std::wstring& path, uint64_t* sequence);
// Written beside and moved over the old file, so a cut-off run leaves the old value or the new.
bool StoreAcceptedSequence(const std::wstring& path, const AcceptedSequence& accepted);
bool StoreAcceptedSequence(const std::wstring& path, uint64_t sequence);

}  // namespace qor
