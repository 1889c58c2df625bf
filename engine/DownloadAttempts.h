// The attempt loop every download shares: index files, entries, patches, installer packages.
#pragma once
#include <cstdint>
#include <functional>

namespace qor {

struct ProgressState;

// The code of a download that arrived but did not unpack or did not check.
constexpr int kBadDownloadCode = 89;

// How many times a download is tried, one attempt right after the other.
constexpr int kDownloadAttempts = 3;

// Up to kDownloadAttempts calls of `attempt`, each after a look at the stop request and with
// `progress` (may be null) set back to 0. `attempt` returns 0 when done, or a code; it sets `*last`
// when asking again cannot help, as for a body past its bound (kBodyTooLargeResult), which would
// only be refused again. A stop requested before an attempt, or during one that failed, is
// the result (kStopRequestedResult) whichever attempt it was.
//
// With `kept` (the bytes a resumable download holds, asked after each attempt), an attempt that
// took it past the most held so far is not one of the kDownloadAttempts: only that many attempts
// in a row that bring nothing new end the loop. Since the most held only grows and is bounded by
// the body's bound, the loop still ends.
int RunDownloadAttempts(ProgressState* progress, const std::function<int(bool* last)>& attempt,
                        const std::function<uint64_t()>& kept = nullptr);

// The channel's failure code for a failed download: a transfer code (or 89) with the top bit set;
// a negative code as it is.
int DownloadFailureCode(int result);

}  // namespace qor
