// Process-wide "stop requested" flag: the dialog sets it when the user cancels, the engine checks
// it between files so a cancelled job changes no further local file.
#pragma once
#include <atomic>

namespace qor {

void RequestStop();
void ClearStopRequest();
bool StopRequested();
// The flag itself, for the download targets' cancel check, so a stop also ends the transfer under
// way instead of waiting for it. Lives as long as the process (a worker's own, see ScopedStopFlag,
// as long as the worker needs it).
const std::atomic<bool>* StopFlag();

// On a worker thread that fetches for the job thread: while alive, the thread's stop checks and
// its transfers' cancel checks read `flag`, which the job thread sets on a stop request or to end
// the worker's transfers early. One per thread at a time.
class ScopedStopFlag {
public:
    explicit ScopedStopFlag(const std::atomic<bool>* flag);
    ~ScopedStopFlag();
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;
};

// Result of a job step that stopped because a stop was requested: HRESULT_FROM_WIN32(ERROR_CANCELLED).
constexpr int kStopRequestedResult = static_cast<int>(0x800704C7);

}  // namespace qor
