// The real program's start-up with a crash-dump monitor beside it.
#include <gtest/gtest.h>

#include "platform/TextConvert.h"
#include "tests/signing-ca/SignedFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

std::wstring Program() { return qortest::WindowsPath(QOR_PROGRAM_EXE); }

struct EntryCase {
    const wchar_t* variant;
    const char* record;
};

class EntryAttachTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryAttachTest, StartUpOpensOnlyASignedMonitorAndRunsOn) {
    ProgramFolder folder(Program(), L"qorupd start");
    ASSERT_TRUE(folder.Add(Signed(L"crashmon_probe", GetParam().variant), L"crashmon.dll"));
    EXPECT_EQ(folder.Run(L""), 0u);
    EXPECT_EQ(folder.FileText(L"crashmon-probe.txt", "<none>"), GetParam().record);
    std::string log = folder.FileText(L"log\\qorupdate.log");
    // The message says that the program ended normally. It is converted first because the log is
    // searched as narrow bytes.
    EXPECT_NE(log.find(qor::ToAnsi(L"程序正常退出")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Variants, EntryAttachTest,
                         ::testing::Values(EntryCase{L"maker", "load held\nopen\n"},
                                           EntryCase{L"unsigned", "<none>"}));

}  // namespace

}  // namespace qortest
