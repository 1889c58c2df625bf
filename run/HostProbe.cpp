#include "run/HostProbe.h"

#include <process.h>

#include <atomic>

#include "host/QorFunctionTable.h"
#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"

namespace qor {

namespace {

// Trivially destructible, so a probe that outlives the entry can still count itself out.
std::atomic<int> g_probesRunning{0};

unsigned __stdcall ProbeThread(void*) {
    // The instance numbers were set before this thread started and never change.
    QorFunctionTable::Instance(g_firstInstance, g_secondInstance).RunProbe();
    g_probesRunning.fetch_sub(1);
    return 0;
}

}  // namespace

bool ProbeHost(DWORD waitMs) {
    g_probesRunning.fetch_add(1);
    UniqueKernelHandle thread(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &ProbeThread, nullptr, 0, nullptr)));
    if (!thread) {
        g_probesRunning.fetch_sub(1);
        return false;
    }
    return ::WaitForSingleObject(thread.Get(), waitMs) == WAIT_OBJECT_0;
}

bool HostProbeRunning() { return g_probesRunning.load() != 0; }

}  // namespace qor
