// The real qorupd.exe, copied alone into a fresh folder and started with chosen argument texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

// 程序正常退出 in code page 936, the test locale's ANSI code page.
const char kExitLineGbk[] = "\xb3\xcc\xd0\xf2\xd5\xfd\xb3\xa3\xcd\xcb\xb3\xf6";

class EntryProcess : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        const std::wstring built = qortest::PathFromEnv("QOR_EXE");
        ASSERT_FALSE(built.empty()) << "QOR_EXE not set";
        exe_ = dir_ / L"qorupd.exe";
        ASSERT_TRUE(::CopyFileW(built.c_str(), exe_.c_str(), FALSE));
    }
    DWORD Run(const std::wstring& args) { return qortest::RunProgram(exe_, args); }
    std::wstring UpdateLog() const { return dir_ / L"log\\qorupdate.log"; }

    // Fails unless the update log holds exactly one entry: the exit line.
    void ExpectOnlyTheExitLine() {
        const std::string bytes = ReadFileBytes(UpdateLog());
        ASSERT_EQ(20u + sizeof kExitLineGbk - 1 + 2, bytes.size()) << bytes;
        EXPECT_TRUE(bytes[4] == '-' && bytes[7] == '-' && bytes[10] == ' ' && bytes[13] == ':' &&
                    bytes[19] == ' ')
            << bytes.substr(0, 20);
        EXPECT_EQ(std::string(kExitLineGbk) + "\r\n", bytes.substr(20));
    }

    ScratchFolder dir_;
    std::wstring exe_;
};

// A name for a mutex nobody else in the prefix uses.
std::wstring UniqueText(const wchar_t* switches) {
    return std::wstring(switches) + L" -tag:" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount());
}

TEST_F(EntryProcess, RunWithoutSwitchesLogsOnlyTheExitLineAndExitsZero) {
    ASSERT_EQ(0u, Run(L""));
    ExpectOnlyTheExitLine();
}

// Alone in its folder the exe has no host component: no feature is described and no registered
// module is offered, so whatever the switches ask for, the run ends with nothing to do.
TEST_F(EntryProcess, RunsWithNothingToDoLogOnlyTheExitLine) {
    for (const wchar_t* args :
         {L"-qorinit:3&12", L"-update:5 -show:0", L"-install:7 -qorinit:1&2", L"\"-update\""}) {
        SCOPED_TRACE(testing::Message() << std::string(args, args + wcslen(args)));
        ::DeleteFileW(UpdateLog().c_str());
        ASSERT_EQ(0u, Run(args));
        ExpectOnlyTheExitLine();
    }
}

// The lock is named by the argument text exactly as it arrives: blanks, tabs and case included.
TEST_F(EntryProcess, OnlyARunWithExactlyTheHeldTextExitsSilently) {
    struct Case {
        const wchar_t* held;
        const wchar_t* run;
        bool silent;
    };
    const Case cases[] = {
        {L"-update:77 -show:0", L"-update:77 -show:0", true},
        {L"-update:77  -show:0\t-x", L"-update:77  -show:0\t-x", true},
        {L"-update:77  -show:0", L"-update:77 -show:0", false},
        {L"-update:77 -show:0", L"-show:0 -update:77", false},
        {L"-update:77", L"-UPDATE:77", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.run, c.run + wcslen(c.run)));
        ::DeleteFileW(UpdateLog().c_str());
        // The same suffix on both sides, so only the case's own difference tells them apart.
        const std::wstring tag = UniqueText(L"");
        qor::UniqueKernelHandle held(::CreateMutexW(nullptr, TRUE, (c.held + tag).c_str()));
        ASSERT_TRUE(held);
        ASSERT_EQ(0u, Run(c.run + tag));
        if (c.silent)
            EXPECT_FALSE(FileExists(UpdateLog()));
        else
            ExpectOnlyTheExitLine();
    }
}

TEST_F(EntryProcess, RunWhoseTextIsNoValidLockNameProceeds) {
    // The system refuses a backslash in a name outside its namespaces; the run goes on unlocked.
    const std::wstring text = UniqueText(L"-update:1 -x:a\\b");
    ::SetLastError(0);
    HANDLE probe = ::CreateMutexW(nullptr, FALSE, text.c_str());
    const DWORD refused = probe ? 0 : ::GetLastError();
    if (probe) ::CloseHandle(probe);
    EXPECT_NE(0u, refused) << "this system accepts the name; the case shows nothing here";
    ASSERT_EQ(0u, Run(text));
    ExpectOnlyTheExitLine();
}

}  // namespace

}  // namespace qortest
