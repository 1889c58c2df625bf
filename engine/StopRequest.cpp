/*
 * Keeps one stop flag for the process and, per thread, a pointer to a worker's own flag while a
 * ScopedStopFlag lives there.
 */
#include "engine/StopRequest.h"

namespace qor {
namespace {
std::atomic<bool> g_stopRequested{false};
thread_local const std::atomic<bool>* t_workerFlag = nullptr;
}  // namespace

const std::atomic<bool>* StopFlag() { return t_workerFlag ? t_workerFlag : &g_stopRequested; }

void RequestStop() { g_stopRequested.store(true); }

void ClearStopRequest() { g_stopRequested.store(false); }

// A worker heeds both flags here, while StopFlag gives it only its own.
bool StopRequested() { return g_stopRequested.load() || (t_workerFlag && t_workerFlag->load()); }

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag) { t_workerFlag = flag; }

ScopedStopFlag::~ScopedStopFlag() { t_workerFlag = nullptr; }

}  // namespace qor
