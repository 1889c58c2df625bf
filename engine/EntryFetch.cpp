#include "engine/EntryFetch.h"

#include "engine/DownloadAttempts.h"
#include "engine/KeptCopyFetch.h"
#include "engine/PatchFetch.h"
#include "engine/WholeFileFetch.h"

namespace qor {

EntryFetch::EntryFetch() {
    strategies_.push_back(std::make_unique<KeptCopyFetch>());
    strategies_.push_back(std::make_unique<PatchFetch>());
    strategies_.push_back(std::make_unique<WholeFileFetch>());
}

EntryFetchResult EntryFetch::Run(const EntryFetchRequest& request) const {
    for (const auto& strategy : strategies_) {
        if (!strategy->Applies(request)) continue;
        const FetchStep step = strategy->Fetch(request);
        if (step.outcome == FetchStep::Outcome::kDone) return {0, strategy->Kind()};
        if (step.outcome == FetchStep::Outcome::kFailed) return {step.code, strategy->Kind()};
    }
    // The whole file always decides; a list that ends without one has brought nothing.
    return {kBadDownloadCode, FetchedBy::kWholeFile};
}

}  // namespace qor
