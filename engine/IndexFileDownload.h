// Fetching index files into their raw copy and unpacked text.
#pragma once
#include <string>

namespace qor {

struct ManifestItem;
struct ProgressState;
class TransferSession;

// What a signed channel's manifest says the bytes must be: `served` for an index as the server
// sends it (checked before it is unpacked), `content` for the text once unpacked.
struct SignedBytes {
    const ManifestItem* served = nullptr;
    const ManifestItem* content = nullptr;
};

// Downloads `address` into `rawPath`, unpacks it into `target` and, when `expected` is given,
// checks the target's check value; up to kDownloadAttempts attempts. A target that already has
// the expected check value is taken without any transfer. 0, or the last attempt's code (libcurl
// code, HTTP status, or 89). The raw copy stays beside the text.
// With `signedBytes.served` the raw download must match it before it is unpacked, and a raw copy
// kept from an earlier run that still matches is unpacked again instead of fetched; the target's
// own check value is no shortcut then. With `signedBytes.content` the unpacked target must match
// it too, also when it is taken without a transfer. Bytes that have the check value but not the
// signed digest are not fetched again: kSignedContentDiffersResult (negative) at once.
// `session` (may be null) is the job's transfer handle.
int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress,
                      const SignedBytes& signedBytes = {}, TransferSession* session = nullptr);

}  // namespace qor
