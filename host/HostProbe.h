// The enabling's host probe: Probe(1) of the host component on a thread of its own, which the
// entry gives a limited time.
#pragma once
#include <windows.h>

namespace qor {

// How long the entry waits for the probe.
constexpr DWORD kHostProbeWaitMs = 1500;

// Starts the probe through the process-wide host wrapper (made with the two instance numbers if
// this is its first use) and waits for it at most `waitMs`; true when it ended in time. A probe
// that overruns keeps running by itself: it may be inside the host component or the system's
// loader, and cutting it off there would leave a lock taken or the component half made.
bool RunHostProbe(int firstInstance, int secondInstance, DWORD waitMs);

// Whether a probe started by RunHostProbe has not ended yet.
bool HostProbeRunning();

}  // namespace qor
