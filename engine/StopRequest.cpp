#include "engine/StopRequest.h"

#include <atomic>

namespace qor {
namespace {
std::atomic<bool> g_stopRequested{false};
}

void RequestStop() { g_stopRequested.store(true); }
void ClearStopRequest() { g_stopRequested.store(false); }
bool StopRequested() { return g_stopRequested.load(); }

}  // namespace qor
