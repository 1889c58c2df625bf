// Rotating the release keys: writing and signing the next key-set document, and checking the chain
// of them a server holds from the set the clients pin.
#pragma once
#include <string>
#include <vector>

#include "foundation/manifest/KeySetDocument.h"

namespace qor {

struct KeySetSignResult {
    bool ok = false;
    std::wstring error;
    size_t signatures = 0;
};

// The key-set documents' folder below the output root: <root>\dravo\2011\addval\ .
std::wstring KeySetFolder(const std::wstring& outputRoot);

// With `set`, writes its document (never over an existing one) signed by `key`; without, adds
// `key`'s signature to version `version` as it is, without changing its text. Either way keyset.sig
// then holds a copy of the highest version present.
KeySetSignResult SignKeySet(const std::wstring& outputRoot, const KeySet* set, uint64_t version,
                            const SecretKey& key);

struct KeySetChainReport {
    std::vector<uint64_t> taken;       // the versions a client starting from the root takes, in order
    std::vector<std::wstring> faults;  // a document present that a client refuses, or a keyset.sig
                                       // that is not a copy of the highest
    bool newestMissing = false;        // key sets without keyset.sig: clients ask for the next each run
    KeySet reached;
};

KeySetChainReport VerifyKeySetChain(const std::wstring& outputRoot, const KeySet& root);

}  // namespace qor
