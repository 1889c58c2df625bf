#include "engine/EntryFetch.h"

#include "engine/DownloadAttempts.h"
#include "engine/IndexEntry.h"
#include "engine/KeptCopyFetch.h"
#include "engine/PartialCopy.h"
#include "engine/PatchFetch.h"
#include "engine/ResumedFetch.h"
#include "engine/WholeFileFetch.h"

namespace qor {

EntryFetch::EntryFetch() {
    strategies_.push_back(std::make_unique<KeptCopyFetch>());
    strategies_.push_back(std::make_unique<PatchFetch>());
    strategies_.push_back(std::make_unique<ResumedFetch>());
    strategies_.push_back(std::make_unique<WholeFileFetch>());
}

EntryFetchResult EntryFetch::Run(const EntryFetchRequest& request) const {
    // What was kept of another server name is of another version of the file.
    DropPartialCopies(request.stagingPath, request.entry->serverName);
    for (const auto& strategy : strategies_) {
        if (!strategy->Applies(request)) continue;
        const FetchStep step = strategy->Fetch(request);
        if (step.outcome == FetchStep::Outcome::kDone) {
            if (WorthResuming(*request.entry, request.signedContent))
                DeletePartialCopy(PartialCopyPath(request.stagingPath, request.entry->serverName));
            return {0, strategy->Kind()};
        }
        if (step.outcome == FetchStep::Outcome::kFailed) return {step.code, strategy->Kind()};
    }
    // The whole file always decides; a list that ends without one has brought nothing.
    return {kBadDownloadCode, FetchedBy::kWholeFile};
}

}  // namespace qor
