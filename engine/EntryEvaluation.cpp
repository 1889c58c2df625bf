#include "engine/EntryEvaluation.h"

#include <windows.h>

#include "foundation/log/LogWriter.h"
#include "platform/FileVersion.h"
#include "platform/UniqueHandle.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

// True means the file must be fetched. A read that fails midway gives false and keeps the file,
// while one that cannot be opened has CRC 0 and differs from any non-zero entry.crc.
bool CompareByCrc(const IndexEntry& entry) {
    uint32_t crc = 0;
    if (!ComputeFileCrc32(entry.localPath, &crc)) return false;
    return crc != entry.crc;
}

bool CompareByVersion(const IndexEntry& entry) {
    FileVersion wanted = ParseVersionText(entry.version);
    FileVersion local;
    if (!ReadFileVersion(entry.localPath, &local)) return CompareByCrc(entry);
    if (local.ms != wanted.ms) return local.ms < wanted.ms;
    if (local.ls != wanted.ls) return local.ls < wanted.ls;
    return CompareByCrc(entry);
}

ReparseReader g_reparseReader = nullptr;

// The tag of the reparse point at `path`; 0 when the system does not tell (Wine lists a link to a
// folder so).
DWORD ReparseTagOf(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    UniqueFind find(::FindFirstFileW(path.c_str(), &found));
    return find && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

}  // namespace

void SetReparseReaderForTesting(ReparseReader reader) { g_reparseReader = reader; }

bool NeedsUpdate(const IndexEntry& entry) {
    WriteModuleLog(L" %-60s ", entry.localPath.c_str());
    DWORD attributes = ::GetFileAttributesW(entry.localPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        WriteModuleLog(L"Up-to-date\n");
        return false;
    }
    DWORD tag = 0;
    if (g_reparseReader)
        g_reparseReader(entry.localPath, &attributes, &tag);
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        tag = ReparseTagOf(entry.localPath);
    // Other reparse points (deduplicated files, cloud placeholders) are files like any other.
    const bool link = IsLinkReparsePoint(attributes, tag);
    if (link || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A junction or symbolic link where the file belongs goes as a link: what it points at is
        // not ours, so it is never emptied or examined through it.
        bool cleared;
        if (link)
            cleared = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                          ? ::RemoveDirectoryW(entry.localPath.c_str()) != FALSE
                          : ::DeleteFileW(entry.localPath.c_str()) != FALSE;
        else
            cleared = EmptyFolder(entry.localPath) && ::RemoveDirectoryW(entry.localPath.c_str());
        WriteModuleLog(cleared ? L"Path to file\n" : L"Up-to-date\n");
        return cleared;
    }
    bool update = false;
    if (entry.compareMode == 0)
        update = CompareByVersion(entry);
    else if (entry.compareMode == 3)
        update = CompareByCrc(entry);
    if (!update) WriteModuleLog(L"Up-to-date\n");
    return update;
}

}  // namespace qor
