// A fresh folder of the test's own below the temporary folder (or another), removed with
// everything in it at the end. Its path ends in a backslash, as the program's own folders do:
// `folder / L"a.dat"`.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/RemoveTree.h"

namespace qortest {

class ScratchFolder {
public:
    // `label` starts the folder's name, for a look at what a test left behind (and for names
    // that matter to a test: blanks, Chinese). `parent`, ending in a backslash, is where it is
    // made when not in the temporary folder (nginx's document root, say).
    explicit ScratchFolder(const std::wstring& label = L"qor-test", std::wstring parent = std::wstring()) {
        static LONG counter = 0;
        if (parent.empty()) {
            wchar_t temp[MAX_PATH + 1] = {};
            ::GetTempPathW(MAX_PATH, temp);
            parent = temp;
        }
        ::CreateDirectoryW(parent.c_str(), nullptr);
        path_ = parent + label + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::InterlockedIncrement(&counter)) + L"-" + std::to_wstring(::GetTickCount()) +
                L"\\";
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_.substr(0, path_.size() - 1)); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with its trailing backslash, and a path inside it.
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

}  // namespace qortest
