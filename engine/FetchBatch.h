// Transfers run several at a time for the job thread, which takes their outcomes one by one in its
// own order: what the logs and the bar show is what one transfer after the other shows.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/log/LogHold.h"
#include "foundation/progress/ProgressState.h"

namespace qor {

class KeptWorkers;
class MultiplexedTransfers;
class TransferSession;

// One transfer of a batch: what it runs (over the session of the worker that takes it), the log
// lines it writes, held until the job thread reaches it, and its own progress record.
struct FetchTask {
    std::function<void(TransferSession*)> run;
    ProgressState record;  // a root of its own: the job thread carries it in order to the bar
    LogHold log;
    bool started = false;  // under the batch's lock, as is done
    bool done = false;
};

using FetchTasks = std::vector<std::unique_ptr<FetchTask>>;

// Up to one worker per session, taking the tasks in order. Over plain HTTP each worker goes over a
// kept connection of its own; over https two or more workers share the batch's connections, at
// most one per session: HTTP/1.1 carries one transfer per connection, and once a transfer has come
// over HTTP/2 the batch adds workers, so that many more transfers are under way on the one
// connection than there are sessions. The first outcome the job thread does not want ends the
// batch: Stop() cancels the transfers still under way and waits for the workers.
class FetchBatch {
public:
    // Two or more sessions share `kept`'s connections for https.
    FetchBatch(FetchTasks& tasks, std::vector<TransferSession*> sessions, KeptWorkers& kept);
    FetchBatch(const FetchBatch&) = delete;
    FetchBatch& operator=(const FetchBatch&) = delete;
    ~FetchBatch();

    void Start();

    // Waits for task `i`, passing a stop request on to the workers' transfers meanwhile. With
    // `phase`, the task's progress is carried to it (never backwards) as `start` to `end`, and the
    // task's wait for a busy server becomes the bar's.
    void Await(size_t i, ProgressState* phase = nullptr, double start = 0.0, double end = 0.0);

    // Ends every transfer still under way and waits for the workers.
    void Stop();

    // Moves `phase` to `value` unless it stands there or beyond already.
    void ShowProgress(ProgressState& phase, double value);

private:
    void Work(TransferSession* session);
    // Once the shared connection multiplexes: more workers, each keeping one more transfer under way.
    void Widen();

    FetchTasks& tasks_;
    std::vector<TransferSession*> sessions_;
    MultiplexedTransfers* shared_;                           // outlives the workers
    std::vector<std::unique_ptr<TransferSession>> streams_;  // the workers Widen() adds
    bool widened_ = false;                                   // the job thread's
    std::vector<std::thread> threads_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> cancel_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    double shown_ = 0.0;
};

}  // namespace qor
