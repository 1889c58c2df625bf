#include "engine/ResumedFetch.h"

#include "engine/IndexEntry.h"
#include "engine/PartialCopy.h"
#include "engine/WholeFileFetch.h"

namespace qor {

bool ResumedFetch::Applies(const EntryFetchRequest& request) const {
    return PartialCopyKept(PartialCopyPath(request.stagingPath, request.entry->serverName));
}

FetchStep ResumedFetch::Fetch(const EntryFetchRequest& request) { return FetchEntryStream(request, true); }

}  // namespace qor
