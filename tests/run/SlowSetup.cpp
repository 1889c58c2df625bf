// A feature installer that takes its time: sleeps for the milliseconds given after "/wait=" in its
// arguments, then leaves installed.txt beside itself and ends.
#include <windows.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR args, int) {
    const wchar_t* wait = args ? std::wcsstr(args, L"/wait=") : nullptr;
    ::Sleep(wait ? static_cast<DWORD>(std::wcstoul(wait + 6, nullptr, 10)) : 0);

    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    std::wstring file(path, n);
    file = file.substr(0, file.rfind(L'\\') + 1) + L"installed.txt";
    HANDLE h =
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    ::CloseHandle(h);
    return 0;
}
