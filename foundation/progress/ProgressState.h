// Progress records: a chain from each step up to the job's root. A step reports its own fraction;
// ReportProgress maps it through every range up to the root.
#pragma once
#include <atomic>

namespace qor {

struct ProgressState {
    // A root: no parent, fraction 0, range 0..1.
    ProgressState() = default;
    // A child whose 0 lies at the parent's fraction now and whose 1 lies at rangeEnd.
    ProgressState(ProgressState* parentRecord, double end);

    ProgressState(const ProgressState&) = delete;
    ProgressState& operator=(const ProgressState&) = delete;

    // Safe to call from any thread: the value is published whole (64-bit atomic).
    double Fraction() const { return fraction.load(std::memory_order_acquire); }

    // Seconds the step waits for a busy server before asking again; 0 when it is not waiting.
    unsigned WaitingSeconds() const { return waiting.load(std::memory_order_acquire); }

    ProgressState* parent = nullptr;
    std::atomic<double> fraction{0.0};
    std::atomic<unsigned> waiting{0};
    double rangeStart = 0.0;
    double rangeEnd = 1.0;
};

// Clamps x to 0..1, stores it, and carries the change up the chain through each range.
// A null record is ignored.
void ReportProgress(ProgressState* record, double x);

// Marks the record and every record up to the root as waiting `seconds` more for a busy server
// (0: no longer waiting), so the dialog can say so. A null record is ignored.
void ReportWaiting(ProgressState* record, unsigned seconds);

}  // namespace qor
