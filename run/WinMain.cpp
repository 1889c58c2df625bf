// The program entry: start-up, the choice of run mode, and the end of the run. The exit code is
// always 0; outcomes reach the host through the registry, its reports and the update log.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "engine/ProgramSettings.h"
#include "foundation/log/LogWriter.h"
#include "host/HostProbe.h"
#include "platform/StartupGuards.h"
#include "run/CommandLine.h"
#include "run/CrashMonitorAttach.h"
#include "run/RunModes.h"
#include "run/RunState.h"
#include "run/ShowRun.h"
#include "transfer/ProxySettings.h"

namespace {

// Touches the socket layer once (a socket and a name lookup), so the first real transfer does not
// pay for loading the providers.
void WarmUpSockets() {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) ::closesocket(s);
    addrinfo* found = nullptr;
    if (::getaddrinfo("localhost", nullptr, nullptr, &found) == 0) ::freeaddrinfo(found);
}

// The run proper, with GDI+ and COM for the dialog and the web pane; they end, COM first, as
// it returns.
void RunWithLibraries(qor::RunState& state, const wchar_t* text) {
    const qor::ScopedGdiplus gdiplus;
    const qor::ScopedComInit com(COINIT_APARTMENTTHREADED);

    state.switches.Parse(text);
    qor::SetInstanceNumbers(state.switches);
    // The transfer library keeps its own copy; the first instance number names the proxy key.
    qor::SetProxyInstance(qor::g_firstInstance);

    switch (qor::ChooseRunMode(state.switches)) {
        case qor::RunMode::Enable:
            qor::RunEnableMode(state);
            break;
        case qor::RunMode::Upgrade:
            qor::RunUpgradeMode(state);
            break;
        case qor::RunMode::None:
            break;
    }

    qor::UnregisterCancelledModules(state);
    state.lock.Reset();
}

void Run(const wchar_t* text) {
    const qor::ScopedWinsock sockets;
    if (sockets.Ok()) WarmUpSockets();

    // Runs with exactly the same argument text exclude each other. A name the system refuses still
    // lets the run go on; an empty text gives an unnamed mutex, which excludes nothing.
    qor::RunState state;
    ::SetLastError(ERROR_SUCCESS);
    state.lock.Reset(::CreateMutexW(nullptr, TRUE, *text ? text : nullptr));
    const DWORD lockError = ::GetLastError();
    if (lockError == ERROR_ALREADY_EXISTS) {
        state.lock.Reset();
        return;
    }

    qor::AttachCrashMonitor();
    qor::LogUnknownProgramSettings();

    // No window framework module to initialise: the toolkit runs on this thread and needs no
    // registration of it.
    RunWithLibraries(state, text);
    WriteUpdateLog(L"程序正常退出");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR args, int) {
    Run(args ? args : L"");
    // A probe that overran may still be inside the host component, and a cancelled installer job
    // that did not stop in time may still be in its signature check. Ending here skips the static
    // destructors, so nothing is torn down under them; the system then ends those threads.
    if (qor::HostProbeRunning() || qor::JobLeftRunning()) ::ExitProcess(0);
    return 0;
}
