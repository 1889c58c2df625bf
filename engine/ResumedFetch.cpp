#include "engine/ResumedFetch.h"

#include "engine/IndexEntry.h"
#include "engine/PartialCopy.h"
#include "engine/WholeFileFetch.h"

namespace qor {

bool ResumedFetch::Applies(const EntryFetchRequest& request) const {
    // Only such streams are kept; a look on disk for every small file would slow a full update.
    return WorthResuming(*request.entry, request.signedContent) &&
           PartialCopyKept(PartialCopyPath(request.stagingPath, request.entry->serverName));
}

FetchStep ResumedFetch::Fetch(const EntryFetchRequest& request) { return FetchEntryStream(request, true); }

}  // namespace qor
