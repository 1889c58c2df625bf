/*
 * Runs the host probe on its own thread and waits a limited time; the starter raises
 * g_probesRunning and the thread lowers it, or the starter does if no thread was created.
 */
#include "host/HostProbe.h"

#include <process.h>

#include <atomic>
#include <memory>

#include "host/QorFunctionTable.h"
#include "platform/UniqueHandle.h"

namespace qor {

namespace {

// Trivially destructible, so a probe that outlives the entry can still count itself out.
std::atomic<int> g_probesRunning{0};

struct ProbeArgs {
    int first;
    int second;
};

unsigned __stdcall ProbeThread(void* param) {
    const std::unique_ptr<ProbeArgs> args(static_cast<ProbeArgs*>(param));
    QorFunctionTable::Instance(args->first, args->second).RunProbe();
    g_probesRunning.fetch_sub(1);
    return 0;
}

}  // namespace

bool RunHostProbe(int firstInstance, int secondInstance, DWORD waitMs) {
    auto args = std::make_unique<ProbeArgs>(ProbeArgs{firstInstance, secondInstance});
    // Counted before the thread starts: a quick probe could otherwise lower the count to -1 first.
    g_probesRunning.fetch_add(1);
    UniqueKernelHandle thread(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &ProbeThread, args.get(), 0, nullptr)));
    if (!thread) {
        g_probesRunning.fetch_sub(1);
        return false;
    }
    args.release();  // the thread's now
    // After a timeout, closing the handle on return does not stop the thread.
    return ::WaitForSingleObject(thread.Get(), waitMs) == WAIT_OBJECT_0;
}

bool HostProbeRunning() { return g_probesRunning.load() != 0; }

}  // namespace qor
