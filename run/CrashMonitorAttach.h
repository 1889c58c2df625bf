// Start-up step: attach the crash-dump monitor beside the program when its signature checks.
#pragma once

namespace qor {

// Silent on every failure; the run goes on without the monitor.
void AttachCrashMonitor();

}  // namespace qor
