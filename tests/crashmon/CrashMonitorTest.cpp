#include <gtest/gtest.h>

#include "tests/crashmon/ProgramFolder.h"

namespace {

using crashmontest::BinaryDir;
using crashmontest::ProgramFolder;
using crashmontest::Signed;

std::wstring Host() { return BinaryDir() + L"\\tests\\crashmon\\crashmon_host.exe"; }

struct AttachCase {
    const wchar_t* variant;
    const char* record;  // what the stand-in monitor wrote beside itself
};

class AttachTest : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachTest, LoadsTheMonitorOnlyWhenTheMakerSignedIt) {
    ProgramFolder folder(Host(), Signed(L"crashmon_probe", GetParam().variant));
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
    ProgramFolder folder(Host(), L"");
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
}

TEST(CrashMonitor, CrashLeavesAMinidumpInTheLogFolder) {
    ProgramFolder folder(Host(), Signed(L"crashmon", L"maker"));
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
    ProgramFolder folder(Host(), Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_TRUE(folder.List(L"log\\*.dmp").empty());
}

}  // namespace
