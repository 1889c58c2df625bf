/*
 * Keeps one pending wait per thread: noting overwrites it, capped at the maximum, and taking
 * clears it.
 */
#include "transfer/ServerBackOff.h"

namespace qor {
namespace {
thread_local unsigned t_backOff = 0;
}

unsigned TakeServerBackOff() {
    const unsigned seconds = t_backOff;
    t_backOff = 0;
    return seconds;
}

void NoteServerBackOff(unsigned seconds) {
    t_backOff = seconds < kMaxBackOffSeconds ? seconds : kMaxBackOffSeconds;
}

}  // namespace qor
