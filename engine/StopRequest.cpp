#include "engine/StopRequest.h"

#include <atomic>

namespace qor {
namespace {
std::atomic<bool> g_stopRequested{false};
}

HANDLE StopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void RequestStop() {
    g_stopRequested.store(true);
    if (HANDLE event = StopEvent()) ::SetEvent(event);
}

void ClearStopRequest() {
    g_stopRequested.store(false);
    if (HANDLE event = StopEvent()) ::ResetEvent(event);
}

bool StopRequested() { return g_stopRequested.load(); }

}  // namespace qor
