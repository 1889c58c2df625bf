// Fetching files (update files and index files) into verified local copies.
#pragma once
#include <functional>
#include <string>

#include "foundation/manifest/ChannelManifest.h"

namespace qor {

struct ProgressState;
class TransferSession;
class UpdateJob;

// The code of a download that arrived but did not unpack or did not check.
constexpr int kBadDownloadCode = 89;

// How many times a download is tried, one attempt right after the other: update and index files
// here, installer packages in InstallerJob.
constexpr int kDownloadAttempts = 3;

// The attempt loop every download shares: up to kDownloadAttempts calls of `attempt`, each after
// a look at the stop request and with `progress` (may be null) set back to 0. `attempt` returns 0
// when done, or a code; it sets `*last` when asking again cannot help. A stop requested before an
// attempt, or during one that failed, is the result (kStopRequestedResult) whichever attempt it was.
int RunDownloadAttempts(ProgressState* progress, const std::function<int(bool* last)>& attempt);

// What a signed channel's manifest says the bytes must be: `served` for an index as the server
// sends it (checked before it is unpacked), `content` for a file once unpacked.
struct SignedBytes {
    const ManifestItem* served = nullptr;
    const ManifestItem* content = nullptr;
};

// Downloads `address` into `rawPath`, unpacks it into `target` and, when `expected` is given,
// checks the target's check value; up to kDownloadAttempts attempts. A target that already has
// the expected check value is taken without any transfer. 0, or the last attempt's code (libcurl
// code, HTTP status, or 89). Index files come this way: the raw copy stays beside the text.
// With `signedBytes.served` the raw download must match it before it is unpacked, and a raw copy
// kept from an earlier run that still matches is unpacked again instead of fetched; the target's
// own check value is no shortcut then. With `signedBytes.content` the unpacked target must match
// it too, also when it is taken without a transfer. Bytes that have the check value but not the
// signed digest are not fetched again: kSignedContentDiffersResult (negative) at once.
// `session` (may be null) is the job's transfer handle.
int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress,
                      const SignedBytes& signedBytes = {}, TransferSession* session = nullptr);

// Whether an entry's staging copy from an earlier run can be taken as it is: it has the check
// value `expected` (any case of the hexadecimal letters) and, with `signedContent`, the signed
// digest and size.
enum class StagingCopy { kMissingOrOther, kCurrent, kNotAsSigned };
StagingCopy CheckStagingCopy(const std::wstring& stagingPath, const std::wstring& expected,
                             const ManifestItem* signedContent);

// Fetches one entry's zlib stream from `address` and unpacks it into `stagingPath` while it
// arrives, checking the check value `expected` (and with `signedContent` the signed digest and
// size) of what was written; up to kDownloadAttempts attempts. 0, the last attempt's code (a
// libcurl code, the HTTP status, or 89 for a body that did not unpack, passed the unpacking limit
// or did not check), or kSignedContentDiffersResult at once for content that checks but is not
// as signed. The staging file is left as the last attempt wrote it.
int DownloadEntryFile(const std::string& address, const std::wstring& stagingPath,
                      const std::wstring& expected, ProgressState* progress,
                      const ManifestItem* signedContent, TransferSession* session);

// The channel's failure code for a failed download: a transfer code (or 89) with the top bit set;
// a negative code as it is.
int DownloadFailureCode(int result);

// Fetches every entry of the job's list into its staging copy below "update\". 0, or the failing
// entry's code with the top bit set; the remaining entries are not fetched.
int DownloadChannelFiles(UpdateJob& job);

}  // namespace qor
