// The staging copy an earlier run left: taken as it is when it already has the entry's check value
// (and, in a signed channel, the signed digest and size).
#pragma once
#include "engine/FetchStrategy.h"

namespace qor {

class KeptCopyFetch final : public FetchStrategy {
public:
    FetchedBy Kind() const override { return FetchedBy::kKeptCopy; }
    bool Applies(const EntryFetchRequest&) const override { return true; }
    // Done for a current copy; failed at once (kSignedContentDiffersResult) for bytes that check but
    // are not as signed, since fetching them again would bring the same; the next way otherwise.
    FetchStep Fetch(const EntryFetchRequest& request) override;
};

}  // namespace qor
