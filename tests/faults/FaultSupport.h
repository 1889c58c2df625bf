// Helpers of the fault suite: channels published with old and new versions of their files, the
// program folder's state outside "update", the fault ledger that the suite's summary reads, and
// the job child process.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/UpdateJob.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/JobTestSupport.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestServers.h"
#include "tools/qorpub/ChannelPublisher.h"

namespace qortest {

// This suite's trees on nginx live below www/<kFaultsWww>/, apart from the engine tests', whose
// request counts would otherwise see this suite's requests.
constexpr const wchar_t* kFaultsWww = L"faults";
inline std::wstring FaultChannelFolder(const std::wstring& channel) {
    return qortest::WwwPath(std::wstring(kFaultsWww) + L"\\dravo\\2011\\addval\\" + channel + L"\\");
}
inline std::string HealthyServerUrl() { return qortest::NginxUrl(qor::ToUtf8(kFaultsWww)); }
inline void UseHealthyServer() { SetServer(HealthyServerUrl()); }

// One line per fault tried, in ${QOR_BINARY_DIR}/faults/<test exe>.txt: tried, survived and
// files lost, tab-separated after the fault's name. The suite's last step adds them up.
inline void RecordFault(const std::string& fault, bool survived, int lost) {
    std::wstring folder = qortest::BuildPath(L"faults");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = qor::GetProgramPath();
    std::wstring name = exe.substr(exe.rfind(L'\\') + 1);
    FILE* f = _wfopen((folder + L"\\" + name + L".txt").c_str(), L"ab");
    if (!f) return;
    std::fprintf(f, "%s\t1\t%d\t%d\n", fault.c_str(), survived ? 1 : 0, lost);
    std::fclose(f);
}

// Relative path -> content of every file below the program folder, except the logs, the
// staging folder and the settings file that the tests rewrite.
inline void SnapshotInto(const std::wstring& root, const std::wstring& relative,
                         std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((root + relative + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring item = relative + name;
        if (relative.empty() &&
            (name == L"update" || name == L"log" || name == L"qorver.dat" || name == L"qorstandin.log"))
            continue;  // written by every run: logs, settings, the stand-in host's call record
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[item + L"\\"] = "<folder>";
            SnapshotInto(root, item + L"\\", out);
        } else {
            out[item] = ReadFileBytes(root + item);
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}
inline std::map<std::wstring, std::string> SnapshotOutsideUpdate(const std::wstring& root = ExeFolder()) {
    std::map<std::wstring, std::string> out;
    SnapshotInto(root, L"", out);
    return out;
}

// A channel whose files exist in an old version beside the program and a new one on the server.
class TwoVersionChannel {
public:
    TwoVersionChannel(std::wstring channel, std::vector<std::pair<std::wstring, size_t>> files,
                      bool split = false)
        : channel_(std::move(channel)) {
        RemoveTree(Source());
        unsigned seed = 1;
        for (const auto& f : files) {
            std::wstring relative = channel_ + L"\\" + f.first;
            // Incompressible: packed files keep their size, so cuts land mid-stream.
            oldBytes_[relative] = "old:" + NoiseBytes(f.second, seed);
            newBytes_[relative] = "new:" + NoiseBytes(f.second, seed + 1000);
            WriteWithFolders(Source() + relative, newBytes_[relative]);
            ++seed;
        }
        RemoveTree(FaultChannelFolder(channel_));
        qor::PublishOptions options;
        options.sourceFolder = Source();
        options.channel = channel_;
        options.outputRoot = qortest::WwwPath(kFaultsWww);
        options.splitFolders = split;
        published_ = qor::PublishChannel(options).ok;
    }
    bool Published() const { return published_; }
    const std::wstring& Name() const { return channel_; }
    // The program folder whose files are checked (this test's own unless another is set).
    void SetProgramFolder(const std::wstring& folder) { root_ = folder; }

    // Old versions in place, no staging copies.
    void ResetToOld(bool keepStaging = false) const {
        RemoveTree(root_ + channel_);
        if (!keepStaging) RemoveTree(root_ + L"update");
        for (const auto& f : oldBytes_) WriteWithFolders(root_ + f.first, f.second);
    }
    // Files that are neither the old nor the new version (missing ones included).
    int Lost() const {
        int lost = 0;
        for (const auto& f : oldBytes_) {
            std::string now = ReadFileBytes(root_ + f.first);
            if (!FileExists(root_ + f.first) || (now != f.second && now != newBytes_.at(f.first))) ++lost;
        }
        return lost;
    }
    int Count(bool wantNew) const {
        int n = 0;
        for (const auto& f : oldBytes_)
            if (ReadFileBytes(root_ + f.first) == (wantNew ? newBytes_.at(f.first) : f.second)) ++n;
        return n;
    }
    bool AllNew() const { return Count(true) == static_cast<int>(oldBytes_.size()); }
    bool AllOld() const { return Count(false) == static_cast<int>(oldBytes_.size()); }
    size_t Size() const { return oldBytes_.size(); }
    // The server name (and check value) of one of the channel's files.
    std::wstring ServerName(const std::wstring& file) const {
        std::wstring relative = channel_ + L"\\" + file;
        return CheckOfBytes(newBytes_.at(relative), relative.substr(relative.rfind(L'\\') + 1));
    }
    std::wstring Source() const { return ExeFolder() + L"..\\fault-sources\\" + channel_ + L"\\"; }

private:
    std::wstring channel_;
    std::wstring root_ = ExeFolder();
    std::map<std::wstring, std::string> oldBytes_, newBytes_;
    bool published_ = false;
};

// The fault server in front of the same tree: the file whose last path part contains `match`
// gets `mode` (tests/support/README.md).
inline void UseFaultServer(const std::string& mode, const std::wstring& match) {
    SetServer(qortest::FaultUrl("/www/" + mode + "/" + qor::ToUtf8(match) + "/" + qor::ToUtf8(kFaultsWww)));
}

// faults_job_child.exe beside the test: runs RunUpdateJob on the channels named by its
// arguments and exits with the job's result.
inline std::wstring JobChildPath() { return ExeFolder() + L"faults_job_child.exe"; }

class JobChild {
public:
    explicit JobChild(const std::wstring& channels) : process_(JobChildPath(), channels) {}
    bool Started() const { return process_.Started(); }
    // The child's exit code (its job's result) once it has ended within `ms`; false otherwise.
    bool Wait(DWORD ms, int* result) {
        if (!process_.Wait(ms)) return false;
        *result = static_cast<int>(process_.ExitCode());
        return true;
    }
    // Ends the process at once, wherever it is.
    void Kill() { process_.Kill(137); }

private:
    qortest::ChildProcess process_;
};

inline int RunChildToEnd(const std::wstring& channels) {
    JobChild child(channels);
    int result = 12345;
    if (!child.Started() || !child.Wait(120000, &result)) return 12345;
    return result;
}

inline std::string Hex(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace qortest
