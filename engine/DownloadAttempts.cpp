#include "engine/DownloadAttempts.h"

#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "transfer/HttpTransfer.h"

namespace qor {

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
    }
    return r;
}

int DownloadFailureCode(int result) {
    return result < 0 ? result : static_cast<int>(0x80000000u | static_cast<unsigned>(result));
}

}  // namespace qor
