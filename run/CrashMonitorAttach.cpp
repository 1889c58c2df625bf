#include "run/CrashMonitorAttach.h"

namespace qor {

void AttachCrashMonitor() {
    // Wired in with the code-signing check.
}

}  // namespace qor
