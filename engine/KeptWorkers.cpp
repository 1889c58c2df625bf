#include "engine/KeptWorkers.h"

#include "transfer/MultiplexedTransfers.h"
#include "transfer/TransferSession.h"

namespace qor {

KeptWorkers::KeptWorkers(size_t connections) : connections_(connections) {}

KeptWorkers::~KeptWorkers() = default;

std::vector<TransferSession*> KeptWorkers::Sessions(size_t count) {
    while (sessions_.size() < count) sessions_.push_back(std::make_unique<TransferSession>());
    std::vector<TransferSession*> sessions;
    for (size_t i = 0; i < count; ++i) sessions.push_back(sessions_[i].get());
    return sessions;
}

MultiplexedTransfers* KeptWorkers::Shared() {
    if (!shared_) shared_ = std::make_unique<MultiplexedTransfers>(static_cast<long>(connections_));
    return shared_.get();
}

}  // namespace qor
