// The whole file: the entry's zlib stream, unpacked into its staging copy as it arrives.
#pragma once
#include <cstdint>
#include <string>

#include "engine/FetchStrategy.h"
#include "transfer/UnpackFile.h"

namespace qor {

// Fetches one entry's zlib stream from `address` and unpacks it into `stagingPath` while it
// arrives, checking the check value `expected` (and with `signedContent` the signed digest and
// size) of what was written; up to kDownloadAttempts attempts. 0, the last attempt's code (a
// libcurl code, the HTTP status, or 89 for a body that did not unpack, passed the unpacking limit
// GetMaxFileBytes() or did not check), or kSignedContentDiffersResult at once for content that
// checks but is not as signed. The stream is refused (63) past `maxPackedBytes`. A failed download
// leaves no staging file.
//
// With `keptName` (the entry's server name) the stream's bytes are kept as they arrive in a partial
// copy beside the staging copy (PartialCopy), and every attempt, this run's or a later one's, asks
// only for what that copy lacks; an attempt that brought new bytes does not count as one of the
// attempts. The copy goes once the file is made, and when its bytes turn out not to be the file;
// a download that fails otherwise leaves it for the next run.
int DownloadEntryFile(const std::string& address, const std::wstring& stagingPath,
                      const std::wstring& expected, ProgressState* progress,
                      const ManifestItem* signedContent, TransferSession* session,
                      uint64_t maxPackedBytes = kMaxPackedSize,
                      const std::wstring& keptName = std::wstring());

// Whether an entry's stream is long enough to keep what arrives of it: SFS, or without one the
// signed size, at least kResumableStreamBytes.
bool WorthResuming(const IndexEntry& entry, const ManifestItem* signedContent);

// The entry's stream into its staging copy, kept in a partial copy while it arrives when `keep`.
FetchStep FetchEntryStream(const EntryFetchRequest& request, bool keep);

// The most bytes an entry's stream may take: its packed size SFS when the index gives one, and what
// deflate needs for its signed size or else the unpacking limit (GetMaxFileBytes), whichever is
// smaller.
uint64_t EntryStreamBound(const IndexEntry& entry, const ManifestItem* signedContent);

class WholeFileFetch final : public FetchStrategy {
public:
    FetchedBy Kind() const override { return FetchedBy::kWholeFile; }
    bool Applies(const EntryFetchRequest&) const override { return true; }
    // The last way: done, or failed with DownloadEntryFile's code.
    FetchStep Fetch(const EntryFetchRequest& request) override;
};

}  // namespace qor
