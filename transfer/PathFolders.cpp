#include "transfer/PathFolders.h"

#include <windows.h>

#include "platform/UniqueHandle.h"

namespace qor {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the first folder that may need creating begins: after "C:\", after "\\server\share\"
// (which also covers "\\?\C:\"), after a leading separator; 0 for a relative path.
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at])) ++at;
            if (at < path.size()) ++at;  // past the separator that ends the server or share name
        }
        return at;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

bool CreatePathFolders(const std::wstring& path) {
    for (size_t pos = RootLength(path); pos < path.size(); ++pos) {
        if (!IsSeparator(path[pos])) continue;
        std::wstring folder = path.substr(0, pos + 1);
        if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (::CreateDirectoryW(folder.c_str(), nullptr)) continue;
        // Another thread (a worker fetching a file of the same folder) may have made it meanwhile.
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
    return true;
}

bool IsLinkReparsePoint(unsigned long attributes, unsigned long tag) {
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // A tag that cannot be told is taken for a link: removing a link is safe, reading through one is not.
    return tag == 0 || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

bool EmptyFolder(const std::wstring& folder) {
    std::wstring base = folder;
    if (base.empty() || !IsSeparator(base.back())) base += L'\\';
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

}  // namespace qor
