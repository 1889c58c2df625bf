// One entry's fetch: its ways, tried in order until one brings a verified staging copy or ends
// the entry with a code.
#pragma once
#include <memory>
#include <vector>

#include "engine/FetchStrategy.h"

namespace qor {

struct EntryFetchResult {
    int code = 0;                          // 0: the staging copy is verified
    FetchedBy by = FetchedBy::kWholeFile;  // the way that ended the fetch
};

class EntryFetch {
public:
    // The kept staging copy, a patch, the rest of a partial copy, the whole file. Partial copies of
    // other server names go before the first; once the entry has its copy, every one goes.
    EntryFetch();
    EntryFetch(const EntryFetch&) = delete;
    EntryFetch& operator=(const EntryFetch&) = delete;

    EntryFetchResult Run(const EntryFetchRequest& request) const;

private:
    std::vector<std::unique_ptr<FetchStrategy>> strategies_;
};

}  // namespace qor
