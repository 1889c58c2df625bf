// Helpers shared by the engine tests: files below the test's program folder, the two logs, and
// helper processes that hold files in use.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Process.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TestPaths.h"

namespace qortest {

// The folder of the test exe: the program folder of the engine under test.
inline std::wstring ExeFolder() { return qor::GetProgramFolder(); }

inline void MakeFolders(const std::wstring& path) {
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == L'\\') ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// Writes a file, making the folders on its way first.
inline bool WriteWithFolders(const std::wstring& path, const std::string& bytes) {
    MakeFolders(path);
    return qortest::WriteFileBytes(path, bytes);
}

inline bool IsFolder(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Names of the files directly in a folder.
inline std::vector<std::wstring> ListNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

// A log's text written since a mark (its size when the mark was taken).
class LogTail {
public:
    explicit LogTail(std::wstring path) : path_(std::move(path)), mark_(ReadFileBytes(path_).size()) {}
    std::wstring Text() const {
        std::string all = ReadFileBytes(path_);
        return qor::FromAnsi(mark_ < all.size() ? all.substr(mark_) : std::string());
    }
    bool Has(const std::wstring& text) const { return Text().find(text) != std::wstring::npos; }
    size_t Count(const std::wstring& text) const {
        std::wstring all = Text();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::wstring::npos; at = all.find(text, at + text.size())) ++n;
        return n;
    }

private:
    std::wstring path_;
    size_t mark_;
};

inline std::wstring UpdateLogPath() { return ExeFolder() + L"log\\qorupdate.log"; }
inline std::wstring ModuleLogPath() {
    std::wstring exe = qor::GetProgramPath();
    std::wstring base = exe.substr(exe.rfind(L'\\') + 1);
    base.erase(base.rfind(L'.'));
    return ExeFolder() + L"log\\" + base + L".log";
}

inline std::wstring FixturePath(const std::wstring& name) {
    return qortest::WindowsPath(QOR_ENGINE_FIXTURES) + L"\\" + name;
}

// Starts engine_file_holder holding `path` ("load" or "lock"); lets go when destroyed.
class FileHolder {
public:
    FileHolder(const wchar_t* mode, const std::wstring& path)
        : ready_(::CreateEventW(nullptr, TRUE, FALSE, EventName(L"ready").c_str())),
          quit_(::CreateEventW(nullptr, TRUE, FALSE, EventName(L"quit").c_str())),
          holder_(
              FixturePath(L"engine_file_holder.exe"),
              std::wstring(mode) + L" \"" + path + L"\" " + EventName(L"ready") + L" " + EventName(L"quit")) {
        if (!holder_.Started()) return;
        HANDLE both[2] = {ready_.Get(), holder_.Handle()};
        held_ = ::WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    ~FileHolder() {
        ::SetEvent(quit_.Get());
        holder_.Wait(30000);
    }
    bool Held() const { return held_; }

private:
    // Names of this holder's two events, apart from every other holder's in the prefix.
    std::wstring EventName(const wchar_t* what) const {
        return std::wstring(L"qor_engine_") + what + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
               std::to_wstring(serial_);
    }
    static int NextSerial() {
        static int serial = 0;
        return ++serial;
    }

    int serial_ = NextSerial();
    qor::UniqueKernelHandle ready_, quit_;
    qortest::ChildProcess holder_;
    bool held_ = false;
};

// The system's list of renames left to the next restart, as (from, to) pairs; an empty "to"
// means delete.
inline std::vector<std::pair<std::wstring, std::wstring>> PendingRenames() {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return pairs;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        size > 0) {
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
        if (::RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
            std::vector<std::wstring> strings;
            const wchar_t* p = data.data();
            const wchar_t* end = data.data() + size / sizeof(wchar_t);
            while (p < end) {
                std::wstring s(p);
                strings.push_back(s);
                p += s.size() + 1;
            }
            for (size_t i = 0; i + 1 < strings.size(); i += 2) {
                if (strings[i].empty()) break;
                pairs.emplace_back(strings[i], strings[i + 1]);
            }
        }
    }
    ::RegCloseKey(key);
    return pairs;
}

// Takes the pairs whose source path contains `part` out of the system's list again, so a later
// start of the prefix does not act on them.
inline void ForgetPendingRenamesUnder(const std::wstring& part) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    std::wstring kept;
    bool changed = false;
    for (const auto& pair : PendingRenames()) {
        if (pair.first.find(part) != std::wstring::npos) {
            changed = true;
            continue;
        }
        kept += pair.first + L'\0' + pair.second + L'\0';
    }
    if (changed) {
        kept += L'\0';
        ::RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                         reinterpret_cast<const BYTE*>(kept.data()),
                         static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
}

// Case-insensitive "ends with", for the \??\Z:\... forms of the pending list.
inline bool EndsWithPath(const std::wstring& text, const std::wstring& tail) {
    if (tail.size() > text.size()) return false;
    return ::CompareStringOrdinal(text.c_str() + (text.size() - tail.size()), static_cast<int>(tail.size()),
                                  tail.c_str(), static_cast<int>(tail.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace qortest
