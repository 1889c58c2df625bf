// Removing a test's scratch folder with everything below it; shared by every test folder.
#pragma once
#include <windows.h>

#include <string>

#include "platform/UniqueHandle.h"

namespace qortest {

// Hidden and read-only files and folders go too.
inline void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    qor::UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.Get(), &found));
        find.Reset();  // the folder cannot go while it is being listed
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace qortest
