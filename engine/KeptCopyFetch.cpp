#include "engine/KeptCopyFetch.h"

#include "engine/IndexEntry.h"
#include "engine/StagingCopy.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "foundation/progress/ProgressState.h"

namespace qor {

FetchStep KeptCopyFetch::Fetch(const EntryFetchRequest& request) {
    switch (CheckStagingCopy(request.stagingPath, request.entry->serverName, request.signedContent)) {
        case StagingCopy::kCurrent:
            ReportProgress(request.progress, 1.0);
            return FetchStep::Done();
        case StagingCopy::kNotAsSigned:
            return FetchStep::Failed(kSignedContentDiffersResult);
        case StagingCopy::kMissingOrOther:
            break;
    }
    return FetchStep::Next();
}

}  // namespace qor
