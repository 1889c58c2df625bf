// The crash-dump monitor: once opened, an unhandled exception anywhere in the process writes a
// minidump into the "log" folder beside the program, and the process then ends.
#include <windows.h>
#include <dbghelp.h>

#include <cwchar>
#include <string>

#include "platform/ModulePath.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// Everything the filter needs is prepared when the monitor opens: after a crash the heap and the
// loader may be in no state to be used.
wchar_t g_logFolder[MAX_PATH];
MiniDumpWriteDumpFn g_writeDump = nullptr;
LONG g_opened = 0;
LONG g_dumping = 0;

bool PrepareLogFolder() {
    const std::wstring folder = qor::GetProgramFolder();
    if (folder.empty()) return false;
    return qor::FormatTextInto(g_logFolder, MAX_PATH, L"%lslog\\", folder.c_str()) > 0;
}

// dbghelp from the system folder only: a copy planted beside the program would run in every crash.
MiniDumpWriteDumpFn LoadDumpWriter() {
    wchar_t path[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n + 14 >= MAX_PATH) return nullptr;
    std::wcscat(path, L"\\dbghelp.dll");
    qor::UniqueLibrary dbghelp(::LoadLibraryW(path));
    if (!dbghelp) return nullptr;
    auto writer = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(::GetProcAddress(dbghelp.Get(), "MiniDumpWriteDump")));
    // Kept loaded for the rest of the process once the writer is found: the filter calls into it.
    if (writer) dbghelp.Release();
    return writer;
}

void WriteDump(EXCEPTION_POINTERS* exception) {
    ::CreateDirectoryW(g_logFolder, nullptr);
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t file[MAX_PATH];
    if (qor::FormatTextInto(file, MAX_PATH, L"%lscrash-%04u%02u%02u-%02u%02u%02u-%lu.dmp", g_logFolder,
                            now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                            ::GetCurrentProcessId()) <= 0)
        return;
    qor::UniqueFile out(
        ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return;
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = ::GetCurrentThreadId();
    info.ExceptionPointers = exception;
    info.ClientPointers = FALSE;
    g_writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), out.Get(), MiniDumpNormal,
                exception ? &info : nullptr, nullptr, nullptr);
    ::FlushFileBuffers(out.Get());
}

LONG WINAPI DumpAndEnd(EXCEPTION_POINTERS* exception) {
    // Only the first crash is written; a fault inside the dump itself just ends the process.
    if (::InterlockedExchange(&g_dumping, 1) == 0) WriteDump(exception);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Installs the process's unhandled-exception filter. Later calls change nothing.
extern "C" void WrxOpenDumpMonitor() {
    if (::InterlockedExchange(&g_opened, 1) != 0) return;
    if (!PrepareLogFolder()) return;
    g_writeDump = LoadDumpWriter();
    if (!g_writeDump) return;
    // The filter lives in this library: keep it loaded until the process ends.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&DumpAndEnd), &self);
    ::SetUnhandledExceptionFilter(&DumpAndEnd);
}
