#include "engine/DownloadAttempts.h"

#include <windows.h>

#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "transfer/HttpTransfer.h"
#include "transfer/ServerBackOff.h"

namespace qor {
namespace {

// Waits `seconds` for a busy server, the record saying how long is left. False when a stop was
// requested meanwhile: the wait ends at once.
bool WaitForServer(ProgressState* progress, unsigned seconds) {
    const ULONGLONG end = ::GetTickCount64() + seconds * 1000ull;
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
        if (StopRequested()) break;
        ReportWaiting(progress, static_cast<unsigned>((end - now + 999) / 1000));
        ::Sleep(50);
    }
    ReportWaiting(progress, 0);
    return !StopRequested();
}

}  // namespace

int RunDownloadAttempts(ProgressState* progress, const std::function<int(bool* last)>& attempt,
                        const std::function<uint64_t()>& kept) {
    int r = 0;
    uint64_t most = kept ? kept() : 0;
    for (int misses = 0; misses < kDownloadAttempts;) {
        if (StopRequested()) return kStopRequestedResult;  // a cancelled transfer is not retried
        ReportProgress(progress, 0.0);
        bool last = false;
        r = attempt(&last);
        // A transfer ended by a stop request is the stop, whichever attempt it was.
        if (r != 0 && StopRequested()) return kStopRequestedResult;
        if (r == 0 || last || r == kBodyTooLargeResult) return r;
        const uint64_t now = kept ? kept() : 0;
        if (now > most) {
            most = now;
            misses = 0;
        } else {
            ++misses;
        }
        // A busy server that said when to come back is asked again then, not at once.
        const unsigned wait = TakeServerBackOff();
        if (wait != 0 && misses < kDownloadAttempts && !WaitForServer(progress, wait))
            return kStopRequestedResult;
    }
    return r;
}

int DownloadFailureCode(int result) {
    return result < 0 ? result : static_cast<int>(0x80000000u | static_cast<unsigned>(result));
}

}  // namespace qor
