// Fetching files (update files and index files) into verified local copies.
#pragma once
#include <string>

#include "foundation/manifest/ChannelManifest.h"

namespace qor {

struct ProgressState;
class UpdateJob;

// The code of a download that arrived but did not unpack or did not check.
constexpr int kBadDownloadCode = 89;

// How many times a download is tried, one attempt right after the other: update and index files
// here, installer packages in InstallerJob.
constexpr int kDownloadAttempts = 3;

// What a signed channel's manifest says the bytes must be: `served` for an index as the server
// sends it (checked before it is unpacked), `content` for a file once unpacked.
struct SignedBytes {
    const ManifestItem* served = nullptr;
    const ManifestItem* content = nullptr;
};

// Downloads `address` into `rawPath`, unpacks it into `target` and, when `expected` is given,
// checks the target's check value; up to kDownloadAttempts attempts. A target that already has
// the expected check value is taken without any transfer. 0, or the last attempt's code (libcurl
// code, HTTP status, or 89).
// With `signedBytes.served` the raw download must match it before it is unpacked, and a raw copy
// kept from an earlier run that still matches is unpacked again instead of fetched; the target's
// own check value is no shortcut then. With `signedBytes.content` the unpacked target must match
// it too, also when it is taken without a transfer. Bytes that have the check value but not the
// signed digest are not fetched again: kSignedContentDiffersResult (negative) at once.
int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress,
                      const SignedBytes& signedBytes = {});

// The channel's failure code for a failed DownloadAndUnpack: a transfer code (or 89) with the top
// bit set; a negative code as it is.
int DownloadFailureCode(int result);

// Fetches every entry of the job's list into its staging copy below "update\". 0, or the failing
// entry's code with the top bit set; the remaining entries are not fetched.
int DownloadChannelFiles(UpdateJob& job);

}  // namespace qor
