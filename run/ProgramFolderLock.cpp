#include "run/ProgramFolderLock.h"

#include <vector>

#include "engine/StopRequest.h"
#include "foundation/log/LogWriter.h"
#include "platform/ModulePath.h"
#include "transfer/Md5.h"

namespace qor {
namespace {

std::atomic<int> g_waiting{0};

// Looked at this often for a stop request while waiting.
constexpr DWORD kWaitSliceMs = 100;

std::wstring FullLongPath(const std::wstring& path) {
    std::vector<wchar_t> full(32768);
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    std::wstring result = n && n < full.size() ? std::wstring(full.data(), n) : path;
    // Short (8.3) names within MAX_PATH only: Wine's long-name lookup overruns on longer paths.
    if (result.size() >= MAX_PATH) return result;
    std::vector<wchar_t> longer(32768);
    n = ::GetLongPathNameW(result.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    if (n && n < longer.size()) result.assign(longer.data(), n);
    return result;
}

}  // namespace

bool WaitingForProgramFolder() { return g_waiting.load() != 0; }

std::wstring ProgramFolderLockName(const std::wstring& folder) {
    std::wstring key = FullLongPath(folder);
    while (!key.empty() && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
    if (!key.empty()) ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    Md5 md5;
    md5.Update(key.data(), key.size() * sizeof(wchar_t));
    uint8_t digest[16];
    md5.Finish(digest);
    return L"qorupd-folder-" + Md5::ToHex(digest);
}

ProgramFolderLock::~ProgramFolderLock() {
    if (held_) ::ReleaseMutex(mutex_.Get());
}

int ProgramFolderLock::Acquire(DWORD waitMs) {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return 0;
    mutex_.Reset(::CreateMutexW(nullptr, FALSE, ProgramFolderLockName(folder).c_str()));
    if (!mutex_) return 0;
    const ULONGLONG end = ::GetTickCount64() + waitMs;
    bool logged = false;
    for (;;) {
        const DWORD r = ::WaitForSingleObject(mutex_.Get(), logged ? kWaitSliceMs : 0);
        // An abandoned lock is one whose run ended without letting go: the folder is free.
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) break;
        if (r != WAIT_TIMEOUT) return 0;
        if (!logged) {
            logged = true;
            g_waiting.fetch_add(1);
            WriteUpdateLog(L"另一个升级程序正在更新此程序目录，等待其结束（最多%u分钟）", waitMs / 60000);
            continue;
        }
        if (StopRequested() || ::GetTickCount64() >= end) {
            g_waiting.fetch_sub(1);
            if (StopRequested()) return kStopRequestedResult;
            WriteUpdateLog(L"等待另一个升级程序超过%u分钟，本次未升级，错误码：0x%08X", waitMs / 60000,
                           static_cast<unsigned>(kProgramFolderBusyResult));
            return kProgramFolderBusyResult;
        }
    }
    if (logged) {
        g_waiting.fetch_sub(1);
        WriteUpdateLog(L"另一个升级程序已结束，开始升级");
    }
    held_ = true;
    return 0;
}

}  // namespace qor
