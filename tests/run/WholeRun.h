// Whole runs of the real qorupd.exe: a fresh program folder with the exe, optionally the stand-in
// member-service components and their fixture, qorver.dat pointing at nginx, channels published
// there; the prefix's registry values the run reads saved and restored; the host window stand-in
// collecting reports. What a run leaves is read back: update log, stand-in calls, registry, files.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/MemberRegistry.h"
#include "platform/TextConvert.h"
#include "tests/foundation/log/ScratchFolder.h"
#include "tests/standins/StandinFolder.h"
#include "tools/qorpub/ChannelPublisher.h"

namespace wholerun {

// The loopback servers of this build folder (tests/support/README.md): nginx at the port base,
// tinyproxy without authentication three above, a port nobody listens on seven above.
inline int PortBase() {
    const char* base = std::getenv("QOR_PORT_BASE");
    return base ? std::atoi(base) : 0;
}
inline int NginxPort() { return PortBase(); }
inline int ProxyPort() { return PortBase() + 3; }
inline int ClosedPort() { return PortBase() + 7; }
inline std::wstring Www() { return qor::test::BuildPath(L"www"); }
inline std::wstring NginxAccessLog() { return qor::test::BuildPath(L"servers\\nginx-access.log"); }
// The access log's size now; the lines after it are the requests that follow.
inline size_t AccessLogMark() { return qortest::ReadFileBytes(NginxAccessLog()).size(); }

using qor::kModuleListValue;
using qor::kQorKey;
using qor::kReinstallKey;
using qor::kReinstallValue;
const wchar_t kExitLine[] = L"程序正常退出";
const wchar_t kChannelLine[] = L"当前升级频道：";

// One registry value with its type and bytes, or its absence.
struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::string bytes;
};

inline StoredValue ReadValue(const wchar_t* keyPath, const wchar_t* name) {
    StoredValue v;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.bytes.resize(size);
        v.present = ::RegQueryValueExW(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(&v.bytes[0]),
                                       &size) == ERROR_SUCCESS;
        v.bytes.resize(size);
    }
    ::RegCloseKey(key);
    return v;
}

inline void WriteValue(const wchar_t* keyPath, const wchar_t* name, const StoredValue& v) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(key, name);
    if (v.present)
        ::RegSetValueExW(key, name, 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                         static_cast<DWORD>(v.bytes.size()));
    ::RegCloseKey(key);
}

inline StoredValue Text(const std::wstring& text) {
    return {true, REG_SZ, std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2)};
}
inline StoredValue Number(DWORD n) { return {true, REG_DWORD, std::string(reinterpret_cast<const char*>(&n), 4)}; }
inline StoredValue Absent() { return {}; }

// The registered list as stored text; "(none)" when missing, "(type n)" when not a string.
inline std::wstring RegisteredText() {
    StoredValue v = ReadValue(kQorKey, kModuleListValue);
    if (!v.present) return L"(none)";
    if (v.type != REG_SZ) return L"(type " + std::to_wstring(v.type) + L")";
    std::wstring text(reinterpret_cast<const wchar_t*>(v.bytes.data()), v.bytes.size() / 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}
inline void SetRegistered(const StoredValue& v) { WriteValue(kQorKey, kModuleListValue, v); }
inline void SetRegistered(const std::wstring& text) { SetRegistered(Text(text)); }

// The stored reinstall request; -1 when there is none.
inline long long StoredRequest() {
    StoredValue v = ReadValue(kReinstallKey, kReinstallValue);
    if (!v.present || v.bytes.size() != 4) return -1;
    return *reinterpret_cast<const DWORD*>(v.bytes.data());
}
inline void SetRequest(long long id) { WriteValue(kReinstallKey, kReinstallValue, id < 0 ? Absent() : Number(DWORD(id))); }

// Saves registry values for the length of a test and puts them back.
class SavedValues {
public:
    void Save(const wchar_t* keyPath, const wchar_t* name) { saved_.push_back({keyPath, name, ReadValue(keyPath, name)}); }
    ~SavedValues() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) WriteValue(it->key.c_str(), it->name.c_str(), it->value);
    }

private:
    struct Entry {
        std::wstring key, name;
        StoredValue value;
    };
    std::vector<Entry> saved_;
};

// A folder of nginx's document root for one test, removed again; its channels as the update server.
class ServerFolder {
public:
    ServerFolder() {
        static LONG counter = 0;
        name_ = L"whole-run-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::InterlockedIncrement(&counter));
        ::CreateDirectoryW(Www().c_str(), nullptr);
        ::CreateDirectoryW(Path().c_str(), nullptr);
    }
    ~ServerFolder() { qortest::RemoveTree(Path()); }
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    std::wstring Path() const { return Www() + L"\\" + name_; }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(NginxPort()) + "/" + qor::test::ToUtf8Text(name_);
    }
    std::string UrlPath() const { return "/" + qor::test::ToUtf8Text(name_) + "/"; }

    // Publishes `files` (name -> content, placed beside the program) as channel `channel`.
    bool Publish(const std::wstring& channel, const std::map<std::wstring, std::string>& files) {
        qortest::ScratchFolder source;
        for (const auto& f : files)
            if (!qortest::WriteFileBytes(source / f.first, f.second)) return false;
        qor::PublishOptions options;
        options.sourceFolder = source.Path().substr(0, source.Path().size() - 1);
        options.channel = channel;
        options.outputRoot = Path();
        return qor::PublishChannel(options).ok;
    }

    // Access-log lines since `mark` that name this folder.
    std::vector<std::string> RequestsSince(size_t mark) const {
        std::vector<std::string> out;
        const std::string all = qortest::ReadFileBytes(NginxAccessLog());
        const std::string lines = mark < all.size() ? all.substr(mark) : std::string();
        size_t start = 0;
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(start, end - start);
            if (line.find(UrlPath()) != std::string::npos) out.push_back(line);
            start = end + 1;
        }
        return out;
    }

private:
    std::wstring name_;
};

// One program folder: qorupd.exe, optionally the stand-ins, qorver.dat naming the server.
class ProgramFolder {
public:
    ProgramFolder() {
        const std::wstring built = qortest::PathFromEnv("QOR_EXE");
        copied_ = !built.empty() && ::CopyFileW(built.c_str(), (dir_ / L"qorupd.exe").c_str(), FALSE);
    }
    bool Ready() const { return copied_; }
    const std::wstring& Path() const { return dir_.Path(); }
    std::wstring operator/(const std::wstring& name) const { return dir_ / name; }

    // The host component (and the pop-up component unless `withPopUp` is false) with a fixture.
    bool AddHost(const std::wstring& fixture, bool withPopUp = true) {
        const std::wstring from = qor::test::StandinBuildFolder();
        bool ok = ::CopyFileW((from + L"qorcore.dll").c_str(), (dir_ / L"qorcore.dll").c_str(), FALSE) != FALSE;
        if (withPopUp) ok = ::CopyFileW((from + L"qor.dll").c_str(), (dir_ / L"qor.dll").c_str(), FALSE) && ok;
        return qor::test::WriteUtf8File(dir_ / L"qorstandin.ini", fixture, true) && ok;
    }
    void UseServer(const std::string& url) {
        qortest::WriteFileBytes(dir_ / L"qorver.dat", "[qor]\r\nserver=" + url + "\r\n");
    }
    bool PlaceFile(const std::wstring& name, const std::string& content) {
        return qortest::WriteFileBytes(dir_ / name, content);
    }
    std::string FileText(const std::wstring& name) const { return qortest::ReadFileBytes(dir_ / name); }
    bool Has(const std::wstring& name) const { return qortest::FileExists(dir_ / name); }

    DWORD Run(const std::wstring& args) { return qortest::RunProgram(dir_ / L"qorupd.exe", args); }

    // The update log's messages, time stamps cut off, in order (the log is in the ANSI code page).
    std::vector<std::wstring> LogMessages() const {
        std::string bytes = qortest::ReadFileBytes(dir_ / L"log\\qorupdate.log");
        std::vector<std::wstring> out;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            start = end + 2;
            if (line.size() < 20) {
                out.push_back(L"(short line)");
                continue;
            }
            line = line.substr(20);
            int n = ::MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
            std::wstring text(n, L'\0');
            ::MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), &text[0], n);
            out.push_back(text);
        }
        return out;
    }
    // The update channels the run went through, from their log lines.
    std::vector<std::wstring> Channels() const {
        std::vector<std::wstring> out;
        const std::wstring mark = kChannelLine;
        for (const auto& m : LogMessages())
            if (m.compare(0, mark.size(), mark) == 0) out.push_back(m.substr(mark.size()));
        return out;
    }
    // Calls the stand-ins recorded, in order; those starting with `prefix` when one is given.
    std::vector<std::wstring> Calls(const std::wstring& prefix = L"") const {
        std::vector<std::wstring> out;
        for (const auto& line : qor::test::ReadUtf8Lines(dir_ / L"qorstandin.log"))
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

private:
    qortest::ScratchFolder dir_;
    bool copied_ = false;
};

// The host process's report window for one instance number, collecting reports in a file.
class HostWindow {
public:
    explicit HostWindow(int instance) {
        record_ = records_ / L"reports.txt";
        const std::wstring exe = qor::test::StandinBuildFolder() + L"qorhost_standin.exe";
        std::wstring cmd = L"\"" + exe + L"\" " + std::to_wstring(instance) + L" \"" + record_ + L"\" \"\" 120000";
        STARTUPINFOW si{sizeof si};
        if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
        ::CloseHandle(pi_.hThread);
        const std::wstring windowClass = std::to_wstring(instance) + L"\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}";
        const std::wstring title = std::to_wstring(instance) + L"\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}";
        for (int i = 0; i < 200 && !window_; ++i) {
            window_ = ::FindWindowW(windowClass.c_str(), title.c_str());
            if (!window_) ::Sleep(50);
        }
    }
    ~HostWindow() {
        if (window_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
        if (pi_.hProcess) {
            if (::WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(pi_.hProcess, 1);
            ::CloseHandle(pi_.hProcess);
        }
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool Ready() const { return window_ != nullptr; }
    // One "name<TAB>text" line per report received.
    std::vector<std::wstring> Reports() const { return qor::test::ReadUtf8Lines(record_); }

private:
    qortest::ScratchFolder records_;
    std::wstring record_;
    PROCESS_INFORMATION pi_{};
    HWND window_ = nullptr;
};

// An instance number no other test exe of the prefix uses, so host windows and proxy keys stay apart.
inline int FreshInstance() { return 7000 + static_cast<int>(::GetCurrentProcessId() % 1000); }

// Where `text` first occurs in `lines` (as a whole line); lines.size() when it does not.
inline size_t IndexOf(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    return lines.size();
}

}  // namespace wholerun
