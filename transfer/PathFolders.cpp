#include "transfer/PathFolders.h"

#include <windows.h>

namespace qor {

bool CreatePathFolders(const std::wstring& path) {
    // The first three characters are a drive prefix such as C:\ and never need creating.
    for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
        std::wstring folder = path.substr(0, pos + 1);
        if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) return false;
    }
    return true;
}

}  // namespace qor
