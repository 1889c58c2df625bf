/* The demo's standalone installer package: it "installs" by writing installed.txt beside
   itself with the arguments it was given, so the demo can show that it ran and how. */
#include <windows.h>
#include <wchar.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR arguments, int show) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash || (size_t)(slash - path) + 14 >= MAX_PATH) return 1;
    wcscpy(slash + 1, L"installed.txt");
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    char text[1024];
    int size =
        WideCharToMultiByte(CP_UTF8, 0, arguments ? arguments : L"", -1, text, sizeof(text) - 2, NULL, NULL);
    DWORD written = 0;
    if (size > 0) {
        text[size - 1] = '\n';
        WriteFile(file, "arguments: ", 11, &written, NULL);
        WriteFile(file, text, (DWORD)size, &written, NULL);
    }
    CloseHandle(file);
    Sleep(1500); /* long enough for the dialog's installing phase to be seen */
    return 0;
}
