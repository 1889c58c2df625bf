#include "engine/FetchBatch.h"

#include <algorithm>
#include <chrono>

#include "engine/KeptWorkers.h"
#include "engine/StopRequest.h"
#include "transfer/MultiplexedTransfers.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {
// Over a connection that multiplexes, the transfers under way per connection a batch may use: one
// HTTP/1.1 connection carries one request per round trip, an HTTP/2 one as many as are sent. At
// most libcurl's own limit of streams on a connection, past which it would open another.
constexpr size_t kStreamsPerConnection = 8;
constexpr size_t kMostStreams = 100;
}  // namespace

FetchBatch::FetchBatch(FetchTasks& tasks, std::vector<TransferSession*> sessions, KeptWorkers& kept)
    : tasks_(tasks),
      sessions_(std::move(sessions)),
      shared_(sessions_.size() > 1 ? kept.Shared() : nullptr) {}

FetchBatch::~FetchBatch() { Stop(); }

void FetchBatch::Start() {
    for (TransferSession* session : sessions_) threads_.emplace_back([this, session] { Work(session); });
}

void FetchBatch::Await(size_t i, ProgressState* phase, double start, double end) {
    std::unique_lock<std::mutex> hold(lock_);
    FetchTask& task = *tasks_[i];
    while (!task.done) {
        changed_.wait_for(hold, std::chrono::milliseconds(20));
        if (StopRequested()) cancel_.store(true);
        if (!widened_ && shared_ && shared_->Multiplexes()) {
            hold.unlock();
            Widen();
            hold.lock();
        }
        if (!phase) continue;
        ShowProgress(*phase, start + task.record.Fraction() * (end - start));
        // The job waits for its next task in order: that task's wait for a busy server is the bar's.
        if (phase->WaitingSeconds() != task.record.WaitingSeconds())
            ReportWaiting(phase, task.record.WaitingSeconds());
    }
    if (phase && phase->WaitingSeconds() != 0) ReportWaiting(phase, 0);
}

void FetchBatch::Widen() {
    widened_ = true;
    if (cancel_.load()) return;
    const size_t workers = std::min({tasks_.size(), sessions_.size() * kStreamsPerConnection, kMostStreams});
    // Sessions that only name the shared connections: their transfers take handles of their own.
    while (sessions_.size() + streams_.size() < workers) {
        streams_.push_back(std::make_unique<TransferSession>());
        TransferSession* session = streams_.back().get();
        threads_.emplace_back([this, session] { Work(session); });
    }
}

void FetchBatch::Stop() {
    cancel_.store(true);
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void FetchBatch::ShowProgress(ProgressState& phase, double value) {
    if (value > shown_) {
        shown_ = value;
        ReportProgress(&phase, value);
    }
}

void FetchBatch::Work(TransferSession* session) {
    ScopedStopFlag stop(&cancel_);
    // Only for the batch: the session may be the job's, which goes back to what it shared before.
    struct Sharing {
        TransferSession* session;
        MultiplexedTransfers* before;
        ~Sharing() { session->Multiplex(before); }
    } sharing{session, session->Multiplexed()};
    session->Multiplex(shared_);
    for (;;) {
        const size_t i = next_.fetch_add(1);
        if (i >= tasks_.size() || cancel_.load()) return;
        FetchTask& task = *tasks_[i];
        {
            std::lock_guard<std::mutex> hold(lock_);
            task.started = true;
        }
        {
            ScopedLogHold held(&task.log);
            task.run(session);
        }
        std::lock_guard<std::mutex> hold(lock_);
        task.done = true;
        changed_.notify_all();
    }
}

}  // namespace qor
