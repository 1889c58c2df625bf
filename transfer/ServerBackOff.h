// What an overloaded server asks of its clients: a 503 or 429 answer with Retry-After (seconds, or
// an HTTP date) says how long to wait before asking again. The transfer notes it; the attempt loop
// of the download waits that long before its next attempt instead of asking again at once.
#pragma once

namespace qor {

// The longest wait taken from a server: a longer Retry-After waits this long.
constexpr unsigned kMaxBackOffSeconds = 120;

// The wait the last answer on the calling thread asked for, in seconds (at most
// kMaxBackOffSeconds), and forgets it; 0 when that answer asked for none. Per thread, so
// transfers that run side by side each keep their own.
unsigned TakeServerBackOff();

// Noted by the transfer for its final answer.
void NoteServerBackOff(unsigned seconds);

}  // namespace qor
