/*
 * Keeps one atomic flag per process, so a stop set on one thread is seen on others.
 */
#include "engine/StopRequest.h"

namespace qor {
namespace {
std::atomic<bool> g_stopRequested{false};
}

const std::atomic<bool>* StopFlag() { return &g_stopRequested; }

void RequestStop() { g_stopRequested.store(true); }

void ClearStopRequest() { g_stopRequested.store(false); }

bool StopRequested() { return g_stopRequested.load(); }

}  // namespace qor
