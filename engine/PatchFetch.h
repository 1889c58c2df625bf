// Delta updates on the client. An index entry may name binary patches against earlier versions of
// its file (PatchBase, read with the entry's other keys). An entry whose local file is one of the bases is
// brought up to date from that patch; anything that goes wrong on the way leaves the whole file to the next
// way of fetching it, as for every entry without patches.
#pragma once
#include "engine/FetchStrategy.h"

namespace qor {

// False when qorver.dat beside the program says [qor] patches=0: the indexes' patch keys are then
// ignored, as by a client that knows nothing of them.
bool PatchesEnabled();

class PatchFetch final : public FetchStrategy {
public:
    FetchedBy Kind() const override { return FetchedBy::kPatch; }
    // Only for an entry that names patches and whose FS is within kMaxUnpackedSize; the local file
    // is not read as a base past that either.
    bool Applies(const EntryFetchRequest& request) const override;
    // When the local file's check value is one of the entry's bases: fetches that patch
    // (kDownloadAttempts attempts, into memory, never much more than its PZ), applies it to the
    // local file's content and writes the result as the staging copy, only when the result has the
    // entry's check value (and, in a signed channel, the signed SHA-256 and size); the update log
    // then has the patch's line in place of the file's. The local file is read once. A patch that
    // fails is one log line and the next way; a stop during it ends the entry.
    FetchStep Fetch(const EntryFetchRequest& request) override;
};

}  // namespace qor
