// Fetching a channel's tree of index files and collecting the entries that need updating.
#pragma once
#include <set>
#include <string>

#include "engine/IndexEntry.h"

namespace qor {

class TransferSession;
class UpdateJob;

// What one channel's walk may cost at most: index files visited, and entries listed (leaf
// sections and sub-index keys together). Past either the channel fails.
struct IndexWalkBudget {
    unsigned long indexes = 100000;
    unsigned long entries = 1000000;
};
// Tests lower the budget to reach it with small trees; a default-made budget restores it.
void SetIndexWalkBudgetForTesting(const IndexWalkBudget& budget);

// The result of a tree the walk refuses (an unsafe path, too deep, over budget) and of a channel
// whose index listed entries that were refused: 89 with the top bit set, like a bad download.
constexpr int kUnsafeTreeResult = static_cast<int>(0x80000059u);

// The state of one channel's walk: the sub-index folders walked so far (folded, so "A/" and "a\"
// are one folder), what has been spent of the budget, and the transfer handle its downloads use
// (may be null).
struct ChannelWalk {
    std::set<std::wstring> walkedFolders;
    unsigned long indexes = 0;
    unsigned long entries = 0;
    int depth = 0;
    TransferSession* session = nullptr;
};

// 1: the walk succeeded and nothing needs updating; 0: the job's entry list holds entries;
// negative: the failing code (a transfer code with the top bit set). A channel whose index listed
// refused entries and nothing else to update fails with kUnsafeTreeResult.
int FetchChannelIndex(UpdateJob& job);
// The same with the manifest already in `job.trust` (or none, for an unsigned channel).
int WalkChannelIndex(UpdateJob& job);

// Fetches one index (address = the folder's address, ending in "/") and, for a branch, its
// sub-indexes depth first; a leaf's entries are evaluated into `list`. `expected` is the check
// value the unpacked text must have, or null. The top index of an unsigned channel (depth 0, no
// expected value) is asked for with the validators of its local copy. 0 or a negative code.
int WalkIndex(UpdateJob& job, const std::wstring& address, const std::wstring& subPath,
              const std::wstring& localFolder, const std::wstring& remoteName, const std::wstring& textName,
              const std::wstring* expected, IndexEntryList& list, ChannelWalk& walk);

// For a channel whose index listed refused entries: logs that the channel is not complete and
// returns kUnsafeTreeResult, so the failure reaches the job's result instead of a success line.
int RefusedEntriesResult(const UpdateJob& job);

}  // namespace qor
