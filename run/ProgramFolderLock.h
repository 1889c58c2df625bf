// One job per program folder at a time. The single-instance lock is named by the switch text, so
// runs with other texts (another case, another order) would otherwise fetch and apply side by side
// into the same folder. This lock is named from the folder itself and held around the whole job.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/UniqueHandle.h"

namespace qor {

// How long a run waits for another run's job on the same folder before it gives up.
constexpr DWORD kProgramFolderWaitMs = 5 * 60 * 1000;

// The job's result when that wait ran out: nothing was fetched or applied.
constexpr int kProgramFolderBusyResult = static_cast<int>(0x800705B4);  // HRESULT_FROM_WIN32(ERROR_TIMEOUT)

// Set while a job of this process waits for the folder's lock; the dialog says so.
bool WaitingForProgramFolder();

// The mutex name for a program folder: its full long path with the letters folded to upper case,
// as an MD5 in hex (a mutex name holds no backslash, and a path may be longer than a name can be).
std::wstring ProgramFolderLockName(const std::wstring& folder);

// Holds the lock of this program's folder from Acquire until it goes; on the thread that took it.
class ProgramFolderLock {
public:
    ProgramFolderLock() = default;
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // Waits up to `waitMs` for the lock (logged when it has to wait); a stop request ends the wait.
    // 0 once held (also when no lock can be made: the job then runs as before),
    // kProgramFolderBusyResult when the wait ran out, kStopRequestedResult when stopped.
    int Acquire(DWORD waitMs = kProgramFolderWaitMs);

private:
    UniqueKernelHandle mutex_;
    bool held_ = false;
};

}  // namespace qor
