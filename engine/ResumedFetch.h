// The rest of an interrupted download: what an earlier attempt or run kept of the entry's stream
// (PartialCopy) is unpacked again into the staging copy, and only the bytes after it are asked for.
#pragma once
#include "engine/FetchStrategy.h"

namespace qor {

class ResumedFetch final : public FetchStrategy {
public:
    FetchedBy Kind() const override { return FetchedBy::kResumed; }
    // The entry's stream is one worth resuming, and a partial copy of its server name is kept.
    bool Applies(const EntryFetchRequest& request) const override;
    // Done, or failed with DownloadEntryFile's code: a server that starts over or refuses the range
    // brings the whole file within the same attempts, so nothing is left to the next way.
    FetchStep Fetch(const EntryFetchRequest& request) override;
};

}  // namespace qor
