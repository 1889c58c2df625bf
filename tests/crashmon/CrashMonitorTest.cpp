#include <gtest/gtest.h>

#include "tests/signing-ca/ProgramFolder.h"

namespace {

using signingtest::BinaryDir;
using signingtest::ProgramFolder;
using signingtest::Signed;

std::wstring Host() { return BinaryDir() + L"\\tests\\crashmon\\crashmon_host.exe"; }

// The host program with `monitor` (when given) beside it as crashmon.dll.
struct HostFolder : ProgramFolder {
    explicit HostFolder(const std::wstring& monitor) : ProgramFolder(L"crashmon test", Host()) {
        if (!monitor.empty()) Add(monitor, L"crashmon.dll");
    }
};

struct AttachCase {
    const wchar_t* variant;
    const char* record;  // what the stand-in monitor wrote beside itself
};

class AttachTest : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachTest, LoadsTheMonitorOnlyWhenTheMakerSignedIt) {
    HostFolder folder(Signed(L"crashmon_probe", GetParam().variant));
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_EQ(folder.Read(L"crashmon-probe.txt"), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Variants, AttachTest,
                         ::testing::Values(AttachCase{L"maker", "load held\nopen\n"},  // loaded pinned, opened once
                                           AttachCase{L"unsigned", "<none>"},     // never even loaded
                                           AttachCase{L"tampered", "<none>"},
                                           AttachCase{L"other", "<none>"}));

TEST(CrashMonitor, MissingMonitorLetsTheProgramRunOn) {
    HostFolder folder(L"");
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
}

TEST(CrashMonitor, CrashLeavesAMinidumpInTheLogFolder) {
    HostFolder folder(Signed(L"crashmon", L"maker"));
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
    HostFolder folder(Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_TRUE(folder.List(L"log\\*.dmp").empty());
}

}  // namespace
