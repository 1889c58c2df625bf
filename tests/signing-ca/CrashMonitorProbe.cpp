// Stand-in for the crash-dump monitor: records in crashmon-probe.txt beside itself when it is
// loaded ("load") and each time its export is called ("open"), so start-up tests can count.
#include <windows.h>

#include <string>

namespace {

HMODULE g_self = nullptr;

void Record(const char* line) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(g_self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring file(path, n);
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
        Record("load\n");
    }
    return TRUE;
}
