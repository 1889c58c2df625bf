// Programs the tests start: a child process left running while the test goes on (ended by force
// when the test leaves it behind), or one run waited for to its end.
#pragma once
#include <windows.h>

#include <string>

#include "platform/UniqueHandle.h"

namespace qortest {

// The exit code RunProgram answers for a program that did not start or did not end in time.
const DWORD kRunFailed = 0xFFFFFFFF;

class ChildProcess {
public:
    // Starts `exe` with exactly `args` after its quoted name, in `folder` (the program's own
    // folder when empty).
    ChildProcess(const std::wstring& exe, const std::wstring& args,
                 const std::wstring& folder = std::wstring()) {
        std::wstring line = L"\"" + exe + L"\"";
        if (!args.empty()) line += L" " + args;
        const std::wstring in = folder.empty() ? exe.substr(0, exe.rfind(L'\\') + 1) : folder;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!::CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, in.c_str(), &si,
                              &pi))
            return;
        ::CloseHandle(pi.hThread);
        process_.Reset(pi.hProcess);
        pid_ = pi.dwProcessId;
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return static_cast<bool>(process_); }
    HANDLE Handle() const { return process_.Get(); }
    DWORD Pid() const { return pid_; }
    // Whether it has ended, waiting at most `ms` for it.
    bool Wait(DWORD ms) const {
        return process_ && ::WaitForSingleObject(process_.Get(), ms) == WAIT_OBJECT_0;
    }
    // Its exit code once it has ended; kRunFailed while it runs or when it never started.
    DWORD ExitCode() const {
        DWORD code = kRunFailed;
        if (!Wait(0) || !::GetExitCodeProcess(process_.Get(), &code)) return kRunFailed;
        return code;
    }
    // Ends it at once, wherever it is, and waits until it has gone.
    void Kill(DWORD code = kRunFailed) {
        if (!process_ || Wait(0)) return;
        ::TerminateProcess(process_.Get(), code);
        ::WaitForSingleObject(process_.Get(), 30000);
    }

private:
    qor::UniqueKernelHandle process_;
    DWORD pid_ = 0;
};

// Runs `exe` (as ChildProcess) and waits for its end: its exit code, or kRunFailed when it did not
// start or did not end within `timeoutMs` (it is then ended).
inline DWORD RunProgram(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs = 60000,
                        const std::wstring& folder = std::wstring()) {
    ChildProcess child(exe, args, folder);
    if (!child.Wait(timeoutMs)) return kRunFailed;
    return child.ExitCode();
}

// What a program wrote to its standard output and error (one pipe for both), and its exit code.
struct ProgramOutput {
    DWORD code = kRunFailed;
    std::string output;
};

// Runs `exe` with `args` after its quoted name, its output on a pipe, and waits for its end; the
// exit code is kRunFailed when it did not start or did not end within `timeoutMs`.
inline ProgramOutput RunProgramCapturingOutput(const std::wstring& exe, const std::wstring& args,
                                               DWORD timeoutMs = 120000) {
    ProgramOutput run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    qor::UniqueKernelHandle read, write;
    if (!::CreatePipe(read.Put(), write.Put(), &inherit, 0)) return run;
    ::SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0);
    std::wstring line = L"\"" + exe + L"\"";
    if (!args.empty()) line += L" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write.Get();
    si.hStdInput = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return run;
    qor::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
    write.Reset();  // the pipe ends when the program's copy of it goes
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(read.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        run.output.append(chunk, got);
    if (::WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), kRunFailed);
        return run;
    }
    ::GetExitCodeProcess(process.Get(), &run.code);
    return run;
}

}  // namespace qortest
