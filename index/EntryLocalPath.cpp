#include "index/EntryLocalPath.h"

#include "platform/PathSeparators.h"

namespace qor {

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

bool EntryLocalPath(const IndexEntryKeys& keys, std::wstring* folder, std::wstring* path) {
    std::wstring resolved;
    if (keys.localFolder && !ResolveLocalFolder(*keys.localFolder, &resolved)) return false;
    // Either separator may come from the server; local paths are written with "\".
    *folder = LocalSeparators(resolved);
    const std::wstring fileName = LocalSeparators(keys.fileName);
    *path = folder->empty() || folder->back() == L'\\' ? *folder + fileName : *folder + L"\\" + fileName;
    return true;
}

}  // namespace qor
