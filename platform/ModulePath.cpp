/*
 * Finds the running exe's path and cuts paths at their last separator.
 */
#include "platform/ModulePath.h"

#include <windows.h>

#include <vector>

#include "platform/PathSeparators.h"

namespace qor {

std::wstring GetProgramPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::wstring();
        if (n < buf.size()) return std::wstring(buf.data(), n);
        // A full buffer means a cut path, so it doubles from 260 units; 33280 is the last try.
        if (buf.size() >= 32768) return std::wstring();
        buf.resize(buf.size() * 2);
    }
}

std::wstring GetProgramFolder() { return FolderOfPath(GetProgramPath()); }

std::wstring FolderOfPath(const std::wstring& path) {
    const std::wstring local = LocalSeparators(path);
    const size_t slash = local.rfind(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    return local.substr(0, slash + 1);
}

// The folder form swaps separators one for one, so its length also fits the original path.
std::wstring NameOfPath(const std::wstring& path) { return path.substr(FolderOfPath(path).size()); }

}  // namespace qor
