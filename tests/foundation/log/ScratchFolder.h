// Test helpers for file and process tests: a fresh temporary folder that removes itself, whole-file
// reads and writes, and running a program copied into such a folder.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/RemoveTree.h"

namespace qortest {

class ScratchFolder {
public:
    ScratchFolder() {
        static LONG counter = 0;
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"qor-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::InterlockedIncrement(&counter)) + L"-" + std::to_wstring(::GetTickCount()) + L"\\";
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_.substr(0, path_.size() - 1)); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a trailing backslash, and a path inside it.
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

// A Linux path handed in through the environment (QOR_EXE, ...) as the Windows path of the same
// file on the Z: drive; empty when the variable is not set.
inline std::wstring PathFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::wstring();
    std::wstring path = L"Z:";
    for (const char* p = value; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

const DWORD kRunFailed = 0xFFFFFFFF;

// Starts `exe` with exactly `args` as the text after its quoted name and waits for it to end.
// Returns its exit code, or kRunFailed when it did not start or did not end within timeoutMs
// (it is then terminated).
inline DWORD RunProgram(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs = 60000) {
    std::wstring line = L"\"" + exe + L"\"";
    if (!args.empty()) line += L" " + args;
    std::wstring folder = exe.substr(0, exe.rfind(L'\\') + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return kRunFailed;
    ::CloseHandle(pi.hThread);
    DWORD code = kRunFailed;
    if (::WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(pi.hProcess, &code);
    } else {
        ::TerminateProcess(pi.hProcess, kRunFailed);
        ::WaitForSingleObject(pi.hProcess, 5000);
    }
    ::CloseHandle(pi.hProcess);
    return code;
}

}  // namespace qortest
