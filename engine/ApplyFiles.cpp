#include "engine/ApplyFiles.h"

#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <set>
#include <vector>

#include "engine/IndexWalk.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/log/LogWriter.h"
#include "platform/LastError.h"
#include "platform/ModulePath.h"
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

// A name ReplaceFile gives its copies: the file's name, ".", and a GUID in registry form.
bool IsGuidNameOf(const std::wstring& name, const std::wstring& fileName) {
    constexpr size_t kGuidChars = 38;  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (name.size() != fileName.size() + 1 + kGuidChars ||
        _wcsnicmp(name.c_str(), fileName.c_str(), fileName.size()) != 0 || name[fileName.size()] != L'.')
        return false;
    const wchar_t* guid = name.c_str() + fileName.size() + 1;
    for (size_t i = 0; i < kGuidChars; ++i) {
        const wchar_t c = guid[i];
        const bool ok = i == 0                                    ? c == L'{'
                        : i == kGuidChars - 1                     ? c == L'}'
                        : i == 9 || i == 14 || i == 19 || i == 24 ? c == L'-'
                                                                  : iswxdigit(c) != 0;
        if (!ok) return false;
    }
    return true;
}

// The full paths the system is to move or delete at the next restart ("\??\" taken off).
std::vector<std::wstring> QueuedForRestart() {
    std::vector<std::wstring> paths;
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                        KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return paths;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size == 0)
        return paths;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    if (::RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return paths;
    const wchar_t* end = data.data() + size / sizeof(wchar_t);
    for (const wchar_t* p = data.data(); p < end; p += wcslen(p) + 1) {
        std::wstring path(p);
        if (path.compare(0, 4, L"\\??\\") == 0) path.erase(0, 4);
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

bool Listed(const std::vector<std::wstring>& paths, const std::wstring& path) {
    for (const std::wstring& p : paths)
        if (_wcsicmp(p.c_str(), path.c_str()) == 0) return true;
    return false;
}

std::wstring UpperCase(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// The full path of `path`, empty when it is too long.
std::wstring FullPathOf(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return n == 0 || n >= MAX_PATH * 2 ? std::wstring() : std::wstring(full, n);
}

// Copies of a run that ended between the copy and the rename lie beside their files under a name
// of ReplaceFile's. Those the system still has to act on at the next restart (a queued
// replacement, an old file put aside) are left to it, as are the copies this run made beforehand;
// the rest is removed. Each folder is listed once, however many of the channel's files it holds:
// under Wine a listing costs as much as a copy.
void RemoveLeftCopies(const std::vector<IndexEntry>& entries) {
    constexpr size_t kGuidSuffix = 39;             // "." and the GUID in registry form
    std::map<std::wstring, std::wstring> folders;  // upper case -> as spelt
    std::set<std::wstring> files, ownCopies;       // upper case full paths
    for (const IndexEntry& entry : entries) {
        const std::wstring full = FullPathOf(entry.localPath);
        if (full.empty()) continue;
        const std::wstring folder = FolderOfPath(full);
        folders.emplace(UpperCase(folder), folder);
        files.insert(UpperCase(full));
        if (!entry.pendingPath.empty()) ownCopies.insert(UpperCase(FullPathOf(entry.pendingPath)));
    }
    std::vector<std::wstring> queued;
    bool queueRead = false;
    for (const auto& listed : folders) {
        const std::wstring& folder = listed.second;
        WIN32_FIND_DATAW found;
        UniqueFind find(::FindFirstFileW((folder + L"*.{*}").c_str(), &found));
        if (!find) continue;
        do {
            const std::wstring name = found.cFileName;
            if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
                name.size() <= kGuidSuffix)
                continue;
            const std::wstring fileName = name.substr(0, name.size() - kGuidSuffix);
            const std::wstring copy = folder + name;
            if (!IsGuidNameOf(name, fileName) || files.count(UpperCase(folder + fileName)) == 0 ||
                ownCopies.count(UpperCase(copy)) != 0)
                continue;
            if (!queueRead) {
                queued = QueuedForRestart();
                queueRead = true;
            }
            if (Listed(queued, copy)) continue;
            if (::DeleteFileW(copy.c_str()))
                WriteUpdateLog(L"删除上次升级未完成时留下的副本：%s", copy.c_str());
        } while (::FindNextFileW(find.Get(), &found));
    }
}

}  // namespace

namespace {

// Moves `pending`, a full copy beside `destination`, over it; see ReplaceFile.
int PutInPlace(const std::wstring& pending, const std::wstring& destination) {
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

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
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
    return PutInPlace(pending, destination);
}

void MakePendingCopy(IndexEntry& entry) {
    if (entry.stagingPath.empty() || entry.localPath.empty()) return;
    // Folders are made only by applying: a channel that fails later leaves the program folder as it was.
    const std::wstring folder = FolderOfPath(entry.localPath);
    if (!folder.empty() && !IsFolder(folder)) return;
    std::wstring pending = GuidName(entry.localPath);
    if (pending.empty()) return;
    if (!::CopyFileW(entry.stagingPath.c_str(), pending.c_str(), FALSE)) {
        ::DeleteFileW(pending.c_str());
        return;
    }
    entry.pendingPath = pending;
}

void DropPendingCopies(IndexEntryList& entries) {
    for (IndexEntry& entry : entries) {
        if (entry.pendingPath.empty()) continue;
        ::DeleteFileW(entry.pendingPath.c_str());
        entry.pendingPath.clear();
    }
}

int ApplyChannelFiles(UpdateJob& job) {
    RemoveLeftCopies(job.entries);
    for (size_t i = 0; i < job.entries.size(); ++i) {
        IndexEntry& entry = job.entries[i];
        if (StopRequested()) {
            DropPendingCopies(job.entries);
            WriteUpdateLog(L"升级已取消，未更新文件：%s", entry.localPath.c_str());
            return kStopRequestedResult;
        }
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());
        int a;
        if (!entry.pendingPath.empty() && !entry.stagingPath.empty() &&
            ::GetFileAttributesW(entry.stagingPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
            ::GetFileAttributesW(entry.pendingPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            a = PutInPlace(entry.pendingPath, entry.localPath);
        } else {
            ::DeleteFileW(entry.pendingPath.c_str());
            a = ReplaceFile(entry.stagingPath, entry.localPath);
        }
        entry.pendingPath.clear();
        if (a == 0) {
            WriteUpdateLog(L"更新文件：%s 成功", entry.localPath.c_str());
        } else if (a == 1) {
            WriteUpdateLog(L"更新文件：%s 失败，此文件需重启。", entry.localPath.c_str());
        } else {
            DropPendingCopies(job.entries);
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
