#include "engine/DownloadAttempts.h"

#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "transfer/HttpTransfer.h"

namespace qor {

int RunDownloadAttempts(ProgressState* progress, const std::function<int(bool* last)>& attempt) {
    int r = 0;
    for (int i = 0; i < kDownloadAttempts; ++i) {
        if (StopRequested()) return kStopRequestedResult;  // a cancelled transfer is not retried
        ReportProgress(progress, 0.0);
        bool last = false;
        r = attempt(&last);
        // A transfer ended by a stop request is the stop, whichever attempt it was.
        if (r != 0 && StopRequested()) return kStopRequestedResult;
        if (r == 0 || last || r == kBodyTooLargeResult) return r;
    }
    return r;
}

int DownloadFailureCode(int result) {
    return result < 0 ? result : static_cast<int>(0x80000000u | static_cast<unsigned>(result));
}

}  // namespace qor
