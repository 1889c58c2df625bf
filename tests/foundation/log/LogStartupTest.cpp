// The process-wide logs as a program sees them: set up before main runs, from the program's own
// folder and the qorver.dat beside it.
#include <gtest/gtest.h>

#include "tests/support/FileBytes.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

const size_t kStampLength = 20;

class LogStartup : public testing::Test {
protected:
    void SetUp() override {
        probe_ = qortest::PathFromEnv("QOR_LOG_PROBE");
        ASSERT_FALSE(probe_.empty()) << "QOR_LOG_PROBE not set";
    }
    // Copies the probe into the folder as probe.exe and runs it.
    void RunProbeIn(const ScratchFolder& dir) {
        ASSERT_TRUE(::CopyFileW(probe_.c_str(), (dir / L"probe.exe").c_str(), FALSE));
        ASSERT_EQ(0u, qortest::RunProgram(dir / L"probe.exe", L""));
    }
    std::wstring probe_;
};

TEST_F(LogStartup, ModuleLogFollowsQorverDatAndTheLogFolderIsAlwaysMade) {
    struct Case {
        const char* qorverDat;  // null: no file
        bool moduleLog;
    };
    const Case cases[] = {
        {nullptr, false},
        {"[qor]\r\nlog=0\r\n", false},
        {"[qor]\r\nlog=abc\r\n", false},
        {"[other]\r\nlog=1\r\n", false},
        {"[qor]\r\nlog=1\r\n", true},
        {"[QOR]\r\nLOG=2\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qorverDat ? c.qorverDat : "no qorver.dat");
        ScratchFolder dir;
        if (c.qorverDat) {
            ASSERT_TRUE(WriteFileBytes(dir / L"qorver.dat", c.qorverDat));
        }
        RunProbeIn(dir);
        EXPECT_EQ("probe update\r\n", ReadFileBytes(dir / L"log\\qorupdate.log").substr(kStampLength));
        // The module log is named after the program.
        if (c.moduleLog)
            EXPECT_EQ("probe.dll   Downloaded\r\n\r\n",
                      ReadFileBytes(dir / L"log\\probe.log").substr(kStampLength));
        else
            EXPECT_FALSE(FileExists(dir / L"log\\probe.log"));
    }
}

TEST_F(LogStartup, BothLogsAreRotatedAtStartEvenWhenTheModuleLogIsOff) {
    ScratchFolder dir;
    ASSERT_TRUE(::CreateDirectoryW((dir / L"log").c_str(), nullptr));
    const std::string big(262144, 'o');
    ASSERT_TRUE(WriteFileBytes(dir / L"log\\qorupdate.log", big));
    ASSERT_TRUE(WriteFileBytes(dir / L"log\\probe.log", big));
    RunProbeIn(dir);
    EXPECT_EQ(big, ReadFileBytes(dir / L"log\\qorupdate.log0"));
    EXPECT_EQ("probe update\r\n", ReadFileBytes(dir / L"log\\qorupdate.log").substr(kStampLength));
    EXPECT_EQ(big, ReadFileBytes(dir / L"log\\probe.log0"));
    EXPECT_FALSE(FileExists(dir / L"log\\probe.log"));
}

}  // namespace

}  // namespace qortest
