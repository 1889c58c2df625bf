// The program entry: start-up, the choice of run mode, and the end of the run. The exit code is
// always 0; outcomes reach the host through the registry, its reports and the update log.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>

#include "foundation/log/LogWriter.h"
#include "host/HostProbe.h"
#include "run/CommandLine.h"
#include "run/CrashMonitorAttach.h"
#include "run/RunModes.h"
#include "run/RunState.h"
#include "run/ShowRun.h"
#include "transfer/ProxySettings.h"

namespace {

// Starts the socket layer and touches it once (a socket and a name lookup), so the first real
// transfer does not pay for loading the providers. Returns whether WSACleanup is owed.
bool WarmUpSockets() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) ::closesocket(s);
    addrinfo* found = nullptr;
    if (::getaddrinfo("localhost", nullptr, nullptr, &found) == 0) ::freeaddrinfo(found);
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR args, int) {
    const wchar_t* text = args ? args : L"";
    const bool sockets = WarmUpSockets();

    // Runs with exactly the same argument text exclude each other. A name the system refuses still
    // lets the run go on; an empty text gives an unnamed mutex, which excludes nothing.
    qor::RunState state;
    ::SetLastError(ERROR_SUCCESS);
    state.lock.Reset(::CreateMutexW(nullptr, TRUE, *text ? text : nullptr));
    const DWORD lockError = ::GetLastError();
    if (lockError == ERROR_ALREADY_EXISTS) {
        state.lock.Reset();
        if (sockets) ::WSACleanup();
        return 0;
    }

    qor::AttachCrashMonitor();

    // No window framework module to initialise: the toolkit runs on this thread and needs no
    // registration of it.

    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    const bool gdiplus = Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) == Gdiplus::Ok;
    const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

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
    if (com) ::CoUninitialize();
    if (gdiplus) Gdiplus::GdiplusShutdown(gdiplusToken);
    WriteUpdateLog(L"程序正常退出");
    if (sockets) ::WSACleanup();
    // A probe that overran may still be inside the host component, and a cancelled installer job
    // that did not stop in time may still be in its signature check. Ending here skips the static
    // destructors, so nothing is torn down under them; the system then ends those threads.
    if (qor::HostProbeRunning() || qor::JobLeftRunning()) ::ExitProcess(0);
    return 0;
}
