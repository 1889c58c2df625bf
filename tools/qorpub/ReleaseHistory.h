// The releases published into one output folder, so the next one gets patches against them
// without keeping old trees by hand: <output>\qorpub-history\<channel>\release-NNNNNN.txt, one
// per release, newest numbered highest. Each lists the release's files by their local path and the
// stream below the channel folder that holds their content (UTF-8, "<local path>\t<server path>"),
// then the patches its indexes name ("\t<server path>").
#pragma once
#include <set>
#include <string>
#include <vector>

#include "tools/qorpub/PreviousReleases.h"

namespace qor {

struct RecordedRelease {
    ReleaseStreams streams;
    std::set<std::string> patches;  // server paths below the channel folder
};

class ReleaseHistory {
public:
    ReleaseHistory(const std::wstring& outputRoot, const std::wstring& channel);

    // Reads every record; false with `error` when one cannot be read or is not one.
    bool Load(std::wstring* error);
    // Newest first.
    const std::vector<RecordedRelease>& Releases() const { return releases_; }

    // Records `release` as the newest unless it is the newest already (a release published again).
    bool Append(const RecordedRelease& release, std::wstring* error);

private:
    std::wstring folder_;
    unsigned newestNumber_ = 0;
    std::vector<RecordedRelease> releases_;
};

}  // namespace qor
