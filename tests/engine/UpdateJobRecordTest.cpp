/*
 * Checks what constructing an UpdateJob does to the process and its logs, and what RunUpdateJob
 * returns when it has nothing to do.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/UpdateJob.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/EngineTestSupport.h"

namespace qortest {

// The current directory is moved away first, or the folder check could pass without the
// constructor doing anything.
TEST(UpdateJobRecord, ConstructionLogsTheProgramAndMakesItsFolderCurrent) {
    ::SetCurrentDirectoryW(L"C:\\");
    // Both tails are taken before the job exists, because the constructor itself writes the lines
    // looked for.
    LogTail log(UpdateLogPath());
    LogTail moduleLog(ModuleLogPath());
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    wchar_t current[MAX_PATH + 1] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring folder = ExeFolder();
    EXPECT_EQ(std::wstring(current) + L"\\", folder);
    EXPECT_TRUE(log.Has(L"升级模块路径：" + qor::GetProgramPath()));
    EXPECT_TRUE(log.Has(L"命令行："));
    EXPECT_TRUE(log.Has(L"升级当前目录：" + folder));
    EXPECT_TRUE(moduleLog.Has(folder));
    // This test program carries no version resource.
    EXPECT_FALSE(log.Has(L"升级模块文件版本："));
    EXPECT_EQ(job.progress, &progress);
    EXPECT_TRUE(job.channel.empty());
    EXPECT_TRUE(job.entries.empty());
}

TEST(UpdateJobRecord, NoParametersOrNoChannels) {
    EXPECT_EQ(qor::RunUpdateJob(nullptr), 0);
    std::vector<std::wstring> none;
    qor::ProgressState root;
    qor::UpdateJobParams params;
    params.modules = &none;
    params.rootProgress = &root;
    // An empty list still fills the root progress to 1.0, although the result is 0.
    EXPECT_EQ(qor::RunUpdateJob(&params), 0);
    EXPECT_EQ(root.Fraction(), 1.0);
}

}  // namespace qortest
