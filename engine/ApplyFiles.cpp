#include "engine/ApplyFiles.h"

#include <windows.h>
#include <objbase.h>

#include "engine/IndexWalk.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/log/LogWriter.h"
#include "platform/LastError.h"
#include "platform/UniqueHandle.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

const DWORD kMoveNow = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// path + "." + a new GUID in registry form, e.g. a.dll.{0F8C...}
std::wstring GuidName(const std::wstring& path) {
    GUID guid;
    wchar_t text[64] = {};
    if (FAILED(::CoCreateGuid(&guid)) || ::StringFromGUID2(guid, text, 64) == 0) return std::wstring();
    return path + L"." + text;
}

// Whether a plain overwrite of the destination would get through: a file loaded or held open by
// another process refuses to be opened for writing.
bool CanOverwrite(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return true;
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

int ReplaceFile(const std::wstring& source, const std::wstring& destination) {
    if (source.empty() || destination.empty()) return static_cast<int>(E_FAIL);
    if (::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return static_cast<int>(0x80070002);

    // The full copy lies beside the destination under a name of its own; it is the pending copy
    // if the replacement has to wait for the next restart. The destination's folders are made
    // only when the copy finds one missing.
    std::wstring pending = GuidName(destination);
    if (pending.empty()) return static_cast<int>(E_FAIL);
    if (!WithPathFolders(destination,
                         [&] { return ::CopyFileW(source.c_str(), pending.c_str(), FALSE) != FALSE; })) {
        int result = static_cast<int>(LastErrorResult());
        ::DeleteFileW(pending.c_str());
        return result;
    }

    if (CanOverwrite(destination) && ::MoveFileExW(pending.c_str(), destination.c_str(), kMoveNow)) return 0;

    // In use but renameable (a loaded library): put it aside, hidden, deleted at the next restart.
    std::wstring aside = GuidName(destination);
    if (!aside.empty() && ::MoveFileExW(destination.c_str(), aside.c_str(), kMoveNow)) {
        if (::MoveFileExW(pending.c_str(), destination.c_str(), kMoveNow)) {
            ::MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            DWORD attributes = ::GetFileAttributesW(aside.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES)
                ::SetFileAttributesW(aside.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
            return 0;
        }
        // Never leave the destination missing: the old file goes back before the queue is tried.
        ::MoveFileExW(aside.c_str(), destination.c_str(), kMoveNow);
    }

    // Locked against renaming: the system moves the pending copy over it at the next restart.
    if (::MoveFileExW(pending.c_str(), destination.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT))
        return 1;
    int result = static_cast<int>(LastErrorResult());
    ::DeleteFileW(pending.c_str());
    return result;
}

int ApplyChannelFiles(UpdateJob& job) {
    for (const IndexEntry& entry : job.entries) {
        if (StopRequested()) {
            WriteUpdateLog(L"升级已取消，未更新文件：%s", entry.localPath.c_str());
            return kStopRequestedResult;
        }
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());
        int a = ReplaceFile(entry.stagingPath, entry.localPath);
        if (a == 0) {
            WriteUpdateLog(L"更新文件：%s 成功", entry.localPath.c_str());
        } else if (a == 1) {
            WriteUpdateLog(L"更新文件：%s 失败，此文件需重启。", entry.localPath.c_str());
        } else {
            WriteUpdateLog(L"更新文件：%s 失败，错误码:%d。", entry.localPath.c_str(), a);
            return a;
        }
    }
    // The good entries are in place, but a refused one was not updated: no success line.
    if (job.refusedEntries != 0) return RefusedEntriesResult(job);
    WriteUpdateLog(L"更新成功，已升级到最新版本");
    return 0;
}

}  // namespace qor
