#include "engine/EntryEvaluation.h"

#include <windows.h>
#include <shlwapi.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "foundation/log/LogWriter.h"
#include "platform/UniqueHandle.h"

namespace qor {
namespace {

const DWORD kCrcBlock = 4096;
const DWORD kCrcReadRun = 16 * kCrcBlock;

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

bool IsLinkReparsePoint(DWORD attributes, DWORD tag) {
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // A tag that cannot be told is taken for a link: removing a link is safe, reading through one is not.
    return tag == 0 || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

FileVersion ParseVersionText(const std::wstring& text) {
    size_t pos[4] = {0, 0, 0, 0};
    for (int i = 1; i < 4; ++i) {
        size_t prev = pos[i - 1];
        size_t dot = prev < text.size() ? text.find(L'.', prev) : std::wstring::npos;
        pos[i] = dot == std::wstring::npos ? 0 : dot + 1;
    }
    uint32_t field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = static_cast<uint32_t>(::StrToIntW(text.c_str() + pos[i])) & 0xFFFFu;
    FileVersion v;
    v.ms = (field[0] << 16) | field[1];
    v.ls = (field[2] << 16) | field[3];
    return v;
}

std::wstring FormatVersion(const FileVersion& version) {
    return std::to_wstring(version.ms >> 16) + L'.' + std::to_wstring(version.ms & 0xFFFFu) + L'.' +
           std::to_wstring(version.ls >> 16) + L'.' + std::to_wstring(version.ls & 0xFFFFu);
}

bool ReadFileVersion(const std::wstring& path, FileVersion* version) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    version->ms = info->dwFileVersionMS;
    version->ls = info->dwFileVersionLS;
    return true;
}

bool ComputeFileCrc32(const std::wstring& path, uint32_t* crc) {
    *crc = 0;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return true;
    // The file is read in larger runs (one system call per 64 KiB) and handed to crc32 in
    // 4,096-byte blocks, chained as zlib chains them; the result is the same as block-wise reading.
    std::vector<unsigned char> run(kCrcReadRun);
    uLong value = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), run.data(), kCrcReadRun, &got, nullptr)) return false;
        if (got == 0) break;
        for (DWORD at = 0; at < got; at += kCrcBlock)
            value = ::crc32(value, run.data() + at, std::min(kCrcBlock, got - at));
    }
    *crc = static_cast<uint32_t>(value);
    return true;
}

bool EmptyFolder(const std::wstring& folder) {
    std::wstring base = folder;
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
    WIN32_FIND_DATAW found;
    UniqueFind find(::FindFirstFileW((base + L"*.*").c_str(), &found));
    if (!find) return false;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring item = base + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or symbolic link is removed as a link; its target is not ours to empty.
            const DWORD tag = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
            if (!IsLinkReparsePoint(found.dwFileAttributes, tag) && !EmptyFolder(item)) return false;
            if (!::RemoveDirectoryW(item.c_str())) return false;
        } else {
            if (!::DeleteFileW(item.c_str())) return false;
        }
    } while (::FindNextFileW(find.Get(), &found));
    return true;
}

bool ResolveLocalFolder(const std::wstring& lp, std::wstring* folder) {
    if (lp.size() >= 2 && lp.front() == L'%' && lp.back() == L'%') {
        if (lp[1] != L'P') return false;
        *folder = lp.size() > 4 ? lp.substr(3, lp.size() - 4) : std::wstring();
        return true;
    }
    if (lp == L"%") return false;
    *folder = lp;
    return true;
}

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
