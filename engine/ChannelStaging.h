// One channel up to its staging copies: the index walk and the downloads, started once more when
// a signed channel's index or file differs from its manifest and a newer manifest has arrived
// meanwhile, as when the release engineer publishes while the client runs.
#pragma once

namespace qor {

class UpdateJob;

// 1: nothing needs updating; 0: every entry of job.entries has its staging copy, checked;
// negative: the failing code. A second difference in one run is the refusal
// (kSignedContentDiffersResult), as is the first when the manifest fetched again is no newer.
int StageChannel(UpdateJob& job);

}  // namespace qor
