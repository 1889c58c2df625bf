#include "foundation/progress/ProgressState.h"

namespace qor {

// The dialog polls the root's fraction from another thread: it must never read half a double.
static_assert(std::atomic<double>::is_always_lock_free,
              "progress fraction must be a lock-free 64-bit atomic");

ProgressState::ProgressState(ProgressState* parentRecord, double end)
    : parent(parentRecord), rangeStart(parentRecord ? parentRecord->Fraction() : 0.0), rangeEnd(end) {}

void ReportProgress(ProgressState* record, double x) {
    for (ProgressState* r = record; r; r = r->parent) {
        if (x > 1.0) x = 1.0;
        if (!(x >= 0.0)) x = 0.0;  // below 0, and a NaN, count as nothing done
        r->fraction.store(x, std::memory_order_release);
        x = r->rangeStart + x * (r->rangeEnd - r->rangeStart);
    }
}

void ReportWaiting(ProgressState* record, unsigned seconds) {
    for (ProgressState* r = record; r; r = r->parent) r->waiting.store(seconds, std::memory_order_release);
}

}  // namespace qor
