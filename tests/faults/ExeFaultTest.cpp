// Network faults against the real qorupd.exe: -update with the stand-in host naming a
// registered module, in a program folder of its own. Each fault leaves the line with the failing
// address and its code, the exit line, nothing changed outside "update", and a later run
// against the healthy server completes.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/MemberRegistry.h"
#include "tests/faults/FaultSupport.h"
#include "tests/standins/StandinFolder.h"
#include "tests/support/Process.h"
#include "tests/support/QorverDat.h"

namespace qortest {

namespace {

using qor::kModuleListValue;
using qor::kQorKey;
// The single-instance lock is named by the argument text: a switch nobody else passes keeps this
// run from meeting another test's run of the same feature.
const wchar_t kArguments[] = L"-update:5 -faultsuite";

// The registered module list of the prefix, put back afterwards.
class RegisteredModules {
public:
    RegisteredModules() {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kQorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        had_ = ::RegQueryValueExW(key, kModuleListValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (had_) {
            saved_.resize(size);
            ::RegQueryValueExW(key, kModuleListValue, nullptr, &type_, reinterpret_cast<BYTE*>(&saved_[0]),
                               &size);
        }
        ::RegCloseKey(key);
    }
    ~RegisteredModules() {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegDeleteValueW(key, kModuleListValue);
        if (had_)
            ::RegSetValueExW(key, kModuleListValue, 0, type_, reinterpret_cast<const BYTE*>(saved_.data()),
                             static_cast<DWORD>(saved_.size()));
        ::RegCloseKey(key);
    }
    void Set(const std::wstring& list) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegSetValueExW(key, kModuleListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                         static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

private:
    bool had_ = false;
    DWORD type_ = REG_SZ;
    std::string saved_;
};

// qorupd.exe with the stand-in host beside it; feature 5 is the module "nx".
class ProgramCopy {
public:
    ProgramCopy() : folder_(ExeFolder() + L"prog\\") {
        RemoveTree(folder_.substr(0, folder_.size() - 1));
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        ok_ =
            ::CopyFileW(qortest::WindowsPath(QOR_QORUPD_EXE).c_str(), (folder_ + L"qorupd.exe").c_str(),
                        FALSE) &&
            ::CopyFileW((qortest::StandinBuildFolder() + L"qorcore.dll").c_str(),
                        (folder_ + L"qorcore.dll").c_str(), FALSE) &&
            qortest::WriteUtf8File(
                folder_ + L"qorstandin.ini",
                L"[qorcore]\r\nsupported=6,7,8\r\n[features]\r\n5={\"m\":\"nx\",\"n\":\"fault\"}\r\n", true);
    }
    bool Ok() const { return ok_; }
    const std::wstring& Folder() const { return folder_; }
    void SetServer(const std::string& url) const {
        qortest::WriteQorverDat(folder_ + L"qorver.dat", {url, true});
    }
    // Runs it with the arguments; its exit code, or qortest::kRunFailed when it did not end
    // within a minute.
    DWORD Run(const std::wstring& arguments) const {
        return qortest::RunProgram(folder_ + L"qorupd.exe", arguments);
    }
    std::wstring UpdateLog() const { return folder_ + L"log\\qorupdate.log"; }

private:
    std::wstring folder_;
    bool ok_ = false;
};

}  // namespace

TEST(ExeFaults, NetworkFaultsEndTheRunCleanlyAndAHealthyRunCompletes) {
    ProgramCopy program;
    ASSERT_TRUE(program.Ok());
    RegisteredModules registered;
    registered.Set(L"nx");
    TwoVersionChannel channel(L"nx", {{L"big.bin", 200000}, {L"small.txt", 3000}});
    ASSERT_TRUE(channel.Published());
    channel.SetProgramFolder(program.Folder());

    const struct {
        const char* fault;
        const char* mode;
        bool file;  // the fault hits big.bin, otherwise the top index
        int code;   // the code in the failure line
    } cases[] = {
        {"exe: connection closed mid-body", "cut", true, 18},
        {"exe: corrupted .dat", "corrupt", true, 89},
        {"exe: HTTP 503 for the index", "s503", false, 503},
        {"exe: redirect loop", "loop", true, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate(program.Folder());
        const std::wstring match = c.file ? channel.ServerName(L"big.bin") : L"indexnx.dat";
        program.SetServer(qortest::FaultUrl("/www/" + std::string(c.mode) + "/" + qor::ToUtf8(match) + "/" +
                                            qor::ToUtf8(kFaultsWww)));
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(kArguments);
        const std::wstring address = qor::FromUtf8(qortest::FaultUrl("/www/")) + qor::FromUtf8(c.mode) +
                                     L"/" + match + L"/" + kFaultsWww + L"/dravo/2011/addval/nx/" +
                                     (c.file ? match : L"indexnx.dat");
        const std::wstring line =
            c.file ? L"下载文件:" + address + L" 本地文件:nx\\big.bin 失败，错误码" + std::to_wstring(c.code)
                   : L"下载升级信息文件" + address + L"失败，错误码：" + std::to_wstring(c.code);
        const bool logged = log.Has(line) && log.Has(L"程序正常退出");
        const bool unchanged = SnapshotOutsideUpdate(program.Folder()) == before;
        EXPECT_EQ(exit, 0u);
        EXPECT_TRUE(logged) << qor::ToUtf8(log.Text());
        EXPECT_TRUE(unchanged);

        program.SetServer(HealthyServerUrl());
        const DWORD healthy = program.Run(kArguments);
        EXPECT_EQ(healthy, 0u);
        EXPECT_TRUE(channel.AllNew());
        RecordFault(c.fault, exit == 0 && logged && unchanged && healthy == 0 && channel.AllNew(),
                    channel.Lost());
    }
}

TEST(ExeFaults, ProbeAndMainThreadRacingForTheHostAroundTheEndOfTheWait) {
    ProgramCopy program;
    ASSERT_TRUE(program.Ok());
    RegisteredModules registered;
    registered.Set(L"nx");
    TwoVersionChannel channel(L"nx", {{L"small.txt", 3000}});
    ASSERT_TRUE(channel.Published());
    channel.SetProgramFolder(program.Folder());
    program.SetServer(HealthyServerUrl());
    // The probe thread's load or probe ends just before, at or just after the entry stops waiting
    // for it (1500 ms), so the main thread's own use of the host meets it at every stage.
    const struct {
        int initDelay, probeDelay;
    } cases[] = {{1450, 0}, {1500, 0}, {1550, 0}, {0, 1490}, {0, 1510}};
    for (const auto& c : cases) {
        const std::string name = "exe: host wanted by the probe and main threads, load " +
                                 std::to_string(c.initDelay) + " ms, probe " + std::to_string(c.probeDelay) +
                                 " ms";
        SCOPED_TRACE(name);
        channel.ResetToOld();
        ASSERT_TRUE(qortest::WriteUtf8File(program.Folder() + L"qorstandin.ini",
                                           L"[qorcore]\r\nsupported=6,7,8\r\ninitdelay=" +
                                               std::to_wstring(c.initDelay) + L"\r\nprobedelay=" +
                                               std::to_wstring(c.probeDelay) +
                                               L"\r\n[features]\r\n5={\"m\":\"nx\",\"n\":\"fault\"}\r\n",
                                           true));
        ::DeleteFileW((program.Folder() + L"qorstandin.log").c_str());
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(L"-install:5 -faultsuite");
        size_t loads = 0;
        for (const std::wstring& line : qortest::ReadUtf8Lines(program.Folder() + L"qorstandin.log"))
            if (line.rfind(L"qorcore load", 0) == 0) ++loads;
        EXPECT_EQ(exit, 0u);
        EXPECT_EQ(loads, 1u);
        EXPECT_TRUE(log.Has(L"程序正常退出"));
        EXPECT_TRUE(channel.AllNew());
        RecordFault(name, exit == 0 && loads == 1 && log.Has(L"程序正常退出") && channel.AllNew(),
                    channel.Lost());
    }
}

TEST(ExeFaults, MutatedCommandLinesEndTheProgramCleanlyAndWriteOnlyInItsFolder) {
    ProgramCopy program;
    ASSERT_TRUE(program.Ok());
    // No host component: whatever the switches ask for, the run finds no work, so no dialog opens.
    ASSERT_TRUE(::DeleteFileW((program.Folder() + L"qorcore.dll").c_str()));
    program.SetServer(HealthyServerUrl());
    const std::wstring parent = program.Folder() + L"..";
    const std::vector<std::wstring> parentBefore = ListNames(parent);
    const std::vector<std::wstring> seeds = {L"-update:5 -show:590", L"-install:7 -qorinit:3&12 -show:0",
                                             L"-update -qorinit:4294967296&-1",
                                             L"-install:\"7\" -update:abc"};
    const std::wstring pieces[] = {L"-",
                                   L"/",
                                   L":",
                                   L"&",
                                   L" ",
                                   L"\"",
                                   L"\\",
                                   L"%s",
                                   L"-show:",
                                   L"-install:",
                                   L"-update:",
                                   L"9999999999",
                                   std::wstring(300, L'x'),
                                   L"..\\..\\"};
    unsigned x = 0x5eed1u;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    int survived = 0;
    const int kRuns = 30;
    for (int i = 0; i < kRuns; ++i) {
        std::wstring text = seeds[next() % seeds.size()];
        for (int k = 1 + next() % 4; k > 0; --k) {
            const std::wstring& piece = pieces[next() % (sizeof pieces / sizeof pieces[0])];
            text.insert(next() % (text.size() + 1), piece);
        }
        text += L" -faultsuite" + std::to_wstring(i);  // a lock of its own for every run
        SCOPED_TRACE(qor::ToUtf8(text));
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(text);
        const bool ended = exit == 0 && log.Has(L"程序正常退出");
        EXPECT_TRUE(ended) << exit;
        if (ended) ++survived;
    }
    EXPECT_EQ(ListNames(parent), parentBefore);
    RecordFault("exe: mutated command lines", survived == kRuns && ListNames(parent) == parentBefore, 0);
}

}  // namespace qortest
