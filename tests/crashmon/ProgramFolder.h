// Process-level test helpers: a throw-away program folder with a crash-dump monitor beside the
// program, and the signed fixture files.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"

namespace crashmontest {

// Turns an absolute Unix path into one on drive Z:, where Wine shows the Unix root by default:
// "/build/out" becomes "Z:\build\out".
inline std::wstring WinPath(const std::string& unixPath) {
    std::wstring path = L"Z:" + qor::FromUtf8(unixPath);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

inline std::wstring BinaryDir() {
    // getenv gives null for an unset variable, and a std::string must not be built from null; the
    // result is then the bare "Z:".
    const char* bin = std::getenv("QOR_BINARY_DIR");
    return WinPath(bin ? bin : "");
}

// Signed(L"app", L"good") names "signing\app.good.dll" below the binary folder. It only builds the
// path and does not check that the file exists.
inline std::wstring Signed(const wchar_t* stem, const wchar_t* variant) {
    return BinaryDir() + L"\\signing\\" + stem + L"." + variant + L".dll";
}

// A fresh program folder (with a blank in its name) holding a copy of `program` and, optionally,
// a crashmon.dll copied from `monitor`; removed with its contents at the end.
class ProgramFolder {
public:
    ProgramFolder(const std::wstring& program, const std::wstring& monitor) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // A new GUID for each object keeps folders apart when tests run side by side or an earlier
        // run left one behind.
        GUID id;
        ::CoCreateGuid(&id);
        wchar_t name[64];
        ::StringFromGUID2(id, name, 64);
        // GetTempPathW ends its result with a backslash, and dir_ ends with one too, so names are
        // appended to it directly.
        dir_ = std::wstring(temp) + L"crashmon test " + name + L"\\";
        ::CreateDirectoryW(dir_.c_str(), nullptr);
        // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is taken as the file name.
        program_ = dir_ + program.substr(program.find_last_of(L"\\") + 1);
        // A folder that could not be made shows up here as a failed copy. An empty `monitor`
        // counts as success and leaves the program without a crashmon.dll.
        ok_ = ::CopyFileW(program.c_str(), program_.c_str(), FALSE) &&
              (monitor.empty() || ::CopyFileW(monitor.c_str(), (dir_ + L"crashmon.dll").c_str(), FALSE));
    }
    ~ProgramFolder() { Remove(dir_); }

    bool Ok() const { return ok_; }
    const std::wstring& Dir() const { return dir_; }

    // Runs the program with `args`; the exit code, or STILL_ACTIVE when it did not end in time.
    DWORD Run(const wchar_t* args) const {
        // The quotes are needed because the folder name has blanks and CreateProcessW gets no
        // separate application name, so it must find the program in this line.
        std::wstring cmd = L"\"" + program_ + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, hence the mutable buffer. A failed start
        // returns 0xFFFFFFFF.
        if (!::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi))
            return static_cast<DWORD>(-1);
        qor::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
        // After 60 seconds the program is killed so that it does not outlive the test.
        if (::WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            ::TerminateProcess(pi.hProcess, 1);
            return STILL_ACTIVE;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }

    std::string Read(const std::wstring& relative) const {
        std::ifstream in(qor::ToAnsi(dir_ + relative), std::ios::binary);
        // The marker tells a missing file from an empty one, which gives "".
        if (!in) return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Returns bare names without the folder, in the order the file system gives them; no match
    // gives an empty list.
    std::vector<std::wstring> List(const std::wstring& pattern) const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        qor::UniqueFind find(::FindFirstFileW((dir_ + pattern).c_str(), &found));
        if (!find) return names;
        do {
            names.push_back(found.cFileName);
        } while (::FindNextFileW(find.Get(), &found));
        return names;
    }

private:
    static void Remove(const std::wstring& dir) {
        WIN32_FIND_DATAW found;
        qor::UniqueFind find(::FindFirstFileW((dir + L"*").c_str(), &found));
        if (find) {
            do {
                std::wstring name = found.cFileName;
                // Following ".." would delete the parent folder's contents. In a do-while,
                // continue still runs the FindNextFileW condition, so the loop advances.
                if (name == L"." || name == L"..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(dir + name + L"\\");
                else
                    ::DeleteFileW((dir + name).c_str());
            } while (::FindNextFileW(find.Get(), &found));
        }
        // The open search keeps the folder in use, so it has to be closed before RemoveDirectoryW.
        find.Reset();
        ::RemoveDirectoryW(dir.c_str());
    }

    std::wstring dir_;
    std::wstring program_;
    bool ok_ = false;
};

}  // namespace crashmontest
