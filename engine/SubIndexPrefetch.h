// The sub-indexes a branch index lists, fetched several at a time ahead of the walk, which then
// takes each outcome in its own order: the log and the requests are those of the walk fetching
// them one after the other, less the round trips spent waiting.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FetchBatch.h"
#include "engine/IndexFileDownload.h"

namespace qor {

class TransferSession;

class SubIndexPrefetch {
public:
    // One sub-index to fetch: its number in the branch, and what the walk would fetch it with.
    struct Child {
        unsigned long number = 0;
        std::wstring address, rawPath, textPath, check;
        SignedBytes signedBytes;
    };

    // Starts one worker for each of `sessions` (none of them the walk's own).
    SubIndexPrefetch(std::vector<Child> children, std::vector<TransferSession*> sessions, KeptWorkers& kept);
    SubIndexPrefetch(const SubIndexPrefetch&) = delete;
    SubIndexPrefetch& operator=(const SubIndexPrefetch&) = delete;
    // Cancels the fetches still under way.
    ~SubIndexPrefetch() = default;

    // The outcome of sub-index `number` (DownloadAndUnpack's), once its fetch has ended, with the
    // lines it logged written out; false when it is not one of the children.
    bool Take(unsigned long number, int* result);

private:
    std::vector<Child> children_;
    std::vector<int> results_;
    std::map<unsigned long, size_t> taskOf_;
    FetchTasks tasks_;
    std::unique_ptr<FetchBatch> batch_;
};

}  // namespace qor
