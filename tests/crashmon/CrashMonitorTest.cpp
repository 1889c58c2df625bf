#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"

namespace {

std::wstring WinPath(const std::string& unixPath) {
    std::wstring path = L"Z:" + qor::FromUtf8(unixPath);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring BinaryDir() {
    const char* bin = std::getenv("QOR_BINARY_DIR");
    return WinPath(bin ? bin : "");
}

std::wstring Signed(const wchar_t* stem, const wchar_t* variant) {
    return BinaryDir() + L"\\signing\\" + stem + L"." + variant + L".dll";
}

// A fresh program folder (with a blank in its name) holding the host program and, optionally,
// a crashmon.dll copied from `monitor`; removed with its contents at the end.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::wstring& monitor) {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        GUID id;
        ::CoCreateGuid(&id);
        wchar_t name[64];
        ::StringFromGUID2(id, name, 64);
        dir_ = std::wstring(temp) + L"crashmon test " + name + L"\\";
        ::CreateDirectoryW(dir_.c_str(), nullptr);
        ok_ = ::CopyFileW((BinaryDir() + L"\\tests\\crashmon\\crashmon_host.exe").c_str(), Host().c_str(), FALSE) &&
              (monitor.empty() || ::CopyFileW(monitor.c_str(), (dir_ + L"crashmon.dll").c_str(), FALSE));
    }
    ~ProgramFolder() { Remove(dir_); }

    bool Ok() const { return ok_; }
    const std::wstring& Dir() const { return dir_; }
    std::wstring Host() const { return dir_ + L"crashmon_host.exe"; }

    // Runs the host with `arg`; the exit code, or STILL_ACTIVE when it did not end in time.
    DWORD Run(const wchar_t* arg) const {
        std::wstring cmd = L"\"" + Host() + L"\" " + arg;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi))
            return static_cast<DWORD>(-1);
        qor::UniqueKernelHandle process(pi.hProcess), thread(pi.hThread);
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
        if (!in) return "<none>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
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
    bool ok_ = false;
};

struct AttachCase {
    const wchar_t* variant;
    const char* record;  // what the stand-in monitor wrote beside itself
};

class AttachTest : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachTest, LoadsTheMonitorOnlyWhenTheMakerSignedIt) {
    ProgramFolder folder(Signed(L"crashmon_probe", GetParam().variant));
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_EQ(folder.Read(L"crashmon-probe.txt"), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Variants, AttachTest,
                         ::testing::Values(AttachCase{L"maker", "load\nopen\n"},  // loaded, opened once
                                           AttachCase{L"unsigned", "<none>"},     // never even loaded
                                           AttachCase{L"tampered", "<none>"},
                                           AttachCase{L"other", "<none>"}));

TEST(CrashMonitor, MissingMonitorLetsTheProgramRunOn) {
    ProgramFolder folder(L"");
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
}

TEST(CrashMonitor, CrashLeavesAMinidumpInTheLogFolder) {
    ProgramFolder folder(Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ok());
    DWORD code = folder.Run(L"crash");
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    std::vector<std::wstring> dumps = folder.List(L"log\\crash-*.dmp");
    ASSERT_EQ(dumps.size(), 1u);
    std::string dump = folder.Read(L"log\\" + dumps[0]);
    ASSERT_GT(dump.size(), 32u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

TEST(CrashMonitor, NormalEndLeavesNoDump) {
    ProgramFolder folder(Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_TRUE(folder.List(L"log\\*.dmp").empty());
}

}  // namespace
