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
#include "tests/standins/StandinFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QorverDat.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestServers.h"
#include "tools/qorpub/ChannelPublisher.h"

namespace qortest {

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
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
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
inline StoredValue Number(DWORD n) {
    return {true, REG_DWORD, std::string(reinterpret_cast<const char*>(&n), 4)};
}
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
inline void SetRequest(long long id) {
    WriteValue(kReinstallKey, kReinstallValue, id < 0 ? Absent() : Number(DWORD(id)));
}

// Saves registry values for the length of a test and puts them back.
class SavedValues {
public:
    void Save(const wchar_t* keyPath, const wchar_t* name) {
        saved_.push_back({keyPath, name, ReadValue(keyPath, name)});
    }
    ~SavedValues() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            WriteValue(it->key.c_str(), it->name.c_str(), it->value);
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
    ServerFolder() : name_(dir_.Path().substr(Www().size() + 1, dir_.Path().size() - Www().size() - 2)) {}

    // Without a trailing backslash.
    std::wstring Path() const { return Www() + L"\\" + name_; }
    std::string Url() const { return qortest::NginxUrl(qor::ToUtf8(name_)); }
    std::string UrlPath() const { return "/" + qor::ToUtf8(name_) + "/"; }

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
        const std::string lines = qortest::AccessLogSince(mark);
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
    qortest::ScratchFolder dir_{L"whole-run", Www() + L"\\"};
    std::wstring name_;  // the folder's name below the document root
};

// One program folder: qorupd.exe, optionally the stand-ins, qorver.dat naming the server.
// The stand-in host's fixture describing features 1, 2, ... for the given modules, written as JSON
// strings.
inline std::wstring HostFixture(const std::vector<std::wstring>& modules) {
    std::wstring text = L"[qorcore]\r\ncount=" + std::to_wstring(modules.size()) + L"\r\n[features]\r\n";
    for (size_t i = 0; i < modules.size(); ++i)
        text += std::to_wstring(i + 1) + L"={\"m\":\"" + modules[i] + L"\"}\r\n";
    return text;
}

class QorupdFolder : public qortest::ProgramFolder {
public:
    QorupdFolder() : ProgramFolder(qortest::PathFromEnv("QOR_EXE"), L"qorupd", L"qorupd.exe") {}

    // The host component (and the pop-up component unless `withPopUp` is false) with a fixture.
    bool AddHost(const std::wstring& fixture, bool withPopUp = true) {
        const std::wstring from = qortest::StandinBuildFolder();
        bool ok = Add(from + L"qorcore.dll", L"qorcore.dll");
        if (withPopUp) ok = Add(from + L"qor.dll", L"qor.dll") && ok;
        return qortest::WriteUtf8File(*this / L"qorstandin.ini", fixture, true) && ok;
    }
    // qorver.dat naming the server, with the module log when asked for.
    bool UseServer(const std::string& url, bool moduleLog = false) {
        return qortest::WriteQorverDat(*this / L"qorver.dat", {url, moduleLog});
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
        for (const auto& line : qortest::ReadUtf8Lines(*this / L"qorstandin.log"))
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
};

// An instance number no other test exe of the prefix uses, so host windows and proxy keys stay apart.
inline int FreshInstance() { return 7000 + static_cast<int>(::GetCurrentProcessId() % 1000); }

// The reinstall request a run stores to learn its result: a feature the host does not describe,
// so the report after an unattended upgrade carries the job's result and nothing asks the user.
constexpr int kResultRequest = 9;

// One unattended upgrade of the registered `modules` (";" separated) from `program`, which has the
// stand-in host beside it: the job's result as the host's report carries it, or -1 without exactly
// one report. The caller saves and restores the registry values it sets.
inline long long RunReportingResult(const QorupdFolder& program, const std::wstring& modules) {
    SetRegistered(modules);
    SetRequest(kResultRequest);
    const int instance = FreshInstance();
    HostWindow host(instance);
    EXPECT_TRUE(host.Ready());
    EXPECT_EQ(0u, program.Run(L"-update:0 -qorinit:" + std::to_wstring(instance) + L"&16"));
    const std::vector<std::wstring> reports = host.Reports();
    if (reports.size() != 1) return -1;
    const size_t at = reports[0].find(L"errmsg=");
    return at == std::wstring::npos ? -1 : static_cast<long long>(std::stoul(reports[0].substr(at + 7)));
}

// Where `text` first occurs in `lines` (as a whole line); lines.size() when it does not.
inline size_t IndexOf(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    return lines.size();
}

}  // namespace qortest
