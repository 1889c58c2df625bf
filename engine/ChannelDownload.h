// Fetching the entries of a channel that need updating into their staging copies.
#pragma once

namespace qor {

class UpdateJob;

// Fetches every entry of the job's list into its staging copy below "update\", one entry after
// the other, logging each outcome. 0, or the failing entry's code with the top bit set (a negative
// code as it is); the remaining entries are not fetched.
int DownloadChannelFiles(UpdateJob& job);

}  // namespace qor
