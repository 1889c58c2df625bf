/*
 * Runs a small host program with different monitor files beside it and judges by its exit code and
 * by what is left in its folder. The probe variants write a text record if they get loaded, which
 * shows how the signature decides. The crashmon module is then used to check that a fault leaves
 * one dump and a normal end leaves none.
 */
#include <gtest/gtest.h>

#include "tests/signing-ca/SignedFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

std::wstring Host() { return qortest::BuildPath(L"tests\\crashmon\\crashmon_host.exe"); }

// The host program with `monitor` (when given) beside it as crashmon.dll.
struct HostFolder : ProgramFolder {
    explicit HostFolder(const std::wstring& monitor) : ProgramFolder(Host(), L"crashmon test") {
        // An empty path leaves the folder without a monitor, which is the case the missing-monitor
        // test needs.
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
    ASSERT_TRUE(folder.Ready());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    EXPECT_EQ(folder.FileText(L"crashmon-probe.txt", "<none>"), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, AttachTest,
    ::testing::Values(AttachCase{L"maker", "load held\nopen\n"},  // loaded pinned, opened once
                      AttachCase{L"unsigned", "<none>"},          // never even loaded
                      AttachCase{L"tampered", "<none>"}, AttachCase{L"other", "<none>"}));

TEST(CrashMonitor, MissingMonitorLetsTheProgramRunOn) {
    HostFolder folder(L"");
    ASSERT_TRUE(folder.Ready());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
}

TEST(CrashMonitor, CrashLeavesAMinidumpInTheLogFolder) {
    HostFolder folder(Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ready());
    DWORD code = folder.Run(L"crash");
    // The exit code must still be that of the access violation: writing the dump may not turn the
    // crash into a normal end.
    EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    std::vector<std::wstring> dumps = folder.List(L"log\\crash-*.dmp");
    // Asserted rather than expected, because dumps[0] is read next and needs an entry to exist.
    ASSERT_EQ(dumps.size(), 1u);
    std::string dump = folder.FileText(L"log\\" + dumps[0]);
    ASSERT_GT(dump.size(), 32u);
    // Minidump files begin with the signature "MDMP", so this tells a real dump from a file that
    // merely has the right name.
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
}

TEST(CrashMonitor, NormalEndLeavesNoDump) {
    HostFolder folder(Signed(L"crashmon", L"maker"));
    ASSERT_TRUE(folder.Ready());
    EXPECT_EQ(folder.Run(L"attach"), 0u);
    // The pattern is wider than in the crash test, so a dump under another name would also fail
    // this.
    EXPECT_TRUE(folder.List(L"log\\*.dmp").empty());
}

}  // namespace

}  // namespace qortest
