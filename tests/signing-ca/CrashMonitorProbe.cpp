// Stand-in for the crash-dump monitor: records in crashmon-probe.txt beside itself when it is
// loaded ("load") and each time its export is called ("open"), so start-up tests can count. The
// load line says "load held" when, while it is being loaded, its own file cannot be opened for
// deleting: the loading program still holds it without delete sharing, so nobody can have swapped
// it since the signature check.
#include <windows.h>

#include <string>

namespace {

HMODULE g_self = nullptr;

std::wstring SelfPath() {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(g_self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    return std::wstring(path, n);
}

bool SelfHeld() {
    HANDLE h =
        ::CreateFileW(SelfPath().c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(h);
    return false;
}

void Record(const char* line) {
    std::wstring file = SelfPath();
    if (file.empty()) return;
    file = file.substr(0, file.rfind(L'\\') + 1) + L"crashmon-probe.txt";
    HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
    ::CloseHandle(h);
}

}  // namespace

extern "C" void WrxOpenDumpMonitor() { Record("open\n"); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        Record(SelfHeld() ? "load held\n" : "load\n");
    }
    return TRUE;
}
