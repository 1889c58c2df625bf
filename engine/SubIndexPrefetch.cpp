/*
 * Builds one fetch task per child, starts them as a batch and hands out the results by sub-index
 * number. Each task writes only its own slot of results_, and Take reads a slot only after
 * awaiting its task.
 */
#include "engine/SubIndexPrefetch.h"

#include "platform/TextConvert.h"

namespace qor {

SubIndexPrefetch::SubIndexPrefetch(std::vector<Child> children, std::vector<TransferSession*> sessions,
                                   KeptWorkers& kept)
    : children_(std::move(children)), results_(children_.size(), 0) {
    for (size_t i = 0; i < children_.size(); ++i) {
        taskOf_[children_[i].number] = i;
        auto task = std::make_unique<FetchTask>();
        FetchTask* own = task.get();
        task->run = [this, i, own](TransferSession* session) {
            const Child& child = children_[i];
            results_[i] = DownloadAndUnpack(child.rawPath, ToUtf8(child.address), child.textPath,
                                            &child.check, &own->record, child.signedBytes, session);
        };
        tasks_.push_back(std::move(task));
    }
    // Started last, because the tasks use children_ and results_ by index. batch_ is also the last
    // member declared, so it is destroyed before the data its tasks use.
    batch_ = std::make_unique<FetchBatch>(tasks_, std::move(sessions), kept);
    batch_->Start();
}

bool SubIndexPrefetch::Take(unsigned long number, int* result) {
    const auto found = taskOf_.find(number);
    if (found == taskOf_.end()) return false;
    batch_->Await(found->second);
    tasks_[found->second]->log.WriteOut();
    *result = results_[found->second];
    return true;
}

}  // namespace qor
