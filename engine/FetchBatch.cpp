#include "engine/FetchBatch.h"

#include <chrono>

#include "engine/StopRequest.h"
#include "transfer/MultiplexedTransfers.h"
#include "transfer/TransferSession.h"

namespace qor {

FetchBatch::FetchBatch(FetchTasks& tasks, std::vector<TransferSession*> sessions)
    : tasks_(tasks), sessions_(std::move(sessions)) {
    if (sessions_.size() > 1) shared_ = std::make_unique<MultiplexedTransfers>();
}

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
        if (!phase) continue;
        ShowProgress(*phase, start + task.record.Fraction() * (end - start));
        // The job waits for its next task in order: that task's wait for a busy server is the bar's.
        if (phase->WaitingSeconds() != task.record.WaitingSeconds())
            ReportWaiting(phase, task.record.WaitingSeconds());
    }
    if (phase && phase->WaitingSeconds() != 0) ReportWaiting(phase, 0);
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
    // Only for the batch: the session may be the job's, whose own transfers run on their own.
    session->Multiplex(shared_.get());
    struct Alone {
        TransferSession* session;
        ~Alone() { session->Multiplex(nullptr); }
    } alone{session};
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

std::vector<TransferSession*> KeptSessions(std::vector<std::unique_ptr<TransferSession>>& kept,
                                           size_t count) {
    while (kept.size() < count) kept.push_back(std::make_unique<TransferSession>());
    std::vector<TransferSession*> sessions;
    for (size_t i = 0; i < count; ++i) sessions.push_back(kept[i].get());
    return sessions;
}

}  // namespace qor
