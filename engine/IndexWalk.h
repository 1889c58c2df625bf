// Fetching a channel's tree of index files and collecting the entries that need updating.
#pragma once
#include <string>

#include "engine/IndexEntry.h"

namespace qor {

class UpdateJob;

// Bounds of the walk, so an index that points back at its parent cannot loop forever.
constexpr int kMaxIndexDepth = 64;
constexpr unsigned kMaxSubIndexes = 10000;

// 1: the walk succeeded and nothing needs updating; 0: the job's entry list holds entries;
// negative: the failing code (a transfer code with the top bit set).
int FetchChannelIndex(UpdateJob& job);

// Fetches one index (address = the folder's address, ending in "/") and, for a branch, its
// sub-indexes depth first; a leaf's entries are evaluated into `list`. `expected` is the check
// value the unpacked text must have, or null. 0 or a negative code.
int WalkIndex(UpdateJob& job, const std::wstring& address, const std::wstring& subPath,
              const std::wstring& localFolder, const std::wstring& remoteName, const std::wstring& textName,
              const std::wstring* expected, IndexEntryList& list, int depth = 0);

}  // namespace qor
