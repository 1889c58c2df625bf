// Helpers for process-level tests of signed files: where the "signing" fixture left its files,
// and a throw-away program folder to copy a program and its companions into and run it from.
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

namespace signingtest {

// A Linux path as Wine's Z: drive shows it.
inline std::wstring WinPath(const std::string& unixPath) {
    std::wstring path = L"Z:" + qor::FromUtf8(unixPath);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

inline std::wstring BinaryDir() {
    const char* bin = std::getenv("QOR_BINARY_DIR");
    return WinPath(bin ? bin : "");
}

// <stem>.<variant>.<ext> made by the fixture; variants: unsigned, maker, maker-cjk, other, lookalike, tampered.
inline std::wstring Signed(const wchar_t* stem, const wchar_t* variant, const wchar_t* ext = L"dll") {
    return BinaryDir() + L"\\signing\\" + stem + L"." + variant + L"." + ext;
}

// A fresh folder below the temporary folder, with a blank in its name, holding a copy of
// `program`; removed with everything in it at the end.
class ProgramFolder {
public:
    ProgramFolder(const wchar_t* label, const std::wstring& program) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        GUID id;
        ::CoCreateGuid(&id);
        wchar_t name[64];
        ::StringFromGUID2(id, name, 64);
        dir_ = std::wstring(temp) + label + L" " + name + L"\\";
        ::CreateDirectoryW(dir_.c_str(), nullptr);
        program_ = dir_ + program.substr(program.find_last_of(L"\\") + 1);
        ok_ = ::CopyFileW(program.c_str(), program_.c_str(), FALSE) != 0;
    }
    ~ProgramFolder() { Remove(dir_); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Copies `from` into the folder as `name`; false (and Ok() false) when that fails.
    bool Add(const std::wstring& from, const std::wstring& name) {
        ok_ = ok_ && ::CopyFileW(from.c_str(), (dir_ + name).c_str(), FALSE);
        return ok_;
    }

    bool Ok() const { return ok_; }
    const std::wstring& Dir() const { return dir_; }

    // Runs the program with `args` from its folder; the exit code, or STILL_ACTIVE when it did
    // not end within two minutes (it is then ended).
    DWORD Run(const std::wstring& args) const {
        std::wstring cmd = L"\"" + program_ + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi))
            return static_cast<DWORD>(-1);
        qor::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
        if (::WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
            ::TerminateProcess(pi.hProcess, 1);
            return STILL_ACTIVE;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }

    bool Exists(const std::wstring& relative) const {
        return ::GetFileAttributesW((dir_ + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // The file's bytes, or "<none>" when there is no such file.
    std::string Read(const std::wstring& relative) const {
        std::ifstream in(qor::ToAnsi(dir_ + relative), std::ios::binary);
        if (!in) return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The update log the program wrote, read from its ANSI code page.
    std::wstring UpdateLog() const {
        std::string bytes = Read(L"log\\qorupdate.log");
        if (bytes == "<none>") return std::wstring();
        return qor::FromCodePage(CP_ACP, bytes.data(), bytes.size());
    }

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
                if (name == L"." || name == L"..") continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(dir + name + L"\\");
                else
                    ::DeleteFileW((dir + name).c_str());
            } while (::FindNextFileW(find.Get(), &found));
        }
        find.Reset();
        ::RemoveDirectoryW(dir.c_str());
    }

    std::wstring dir_;
    std::wstring program_;
    bool ok_ = false;
};

}  // namespace signingtest
