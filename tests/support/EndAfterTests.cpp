// Linked into test programs that make windows: once every test has run and the results are out,
// the process ends at once. Under Wine such a process now and then hangs in its own exit, after
// the last test passed, until ctest's timeout takes it as a failure; the exit path of the
// program itself is covered by the tests that run the real exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace qortest {
namespace {

class EndAfterTests : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& test) override {
        std::fflush(stdout);
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), test.Passed() ? 0 : 1);
    }
};

// Appended last, so it runs after gtest's own printer (and any XML output) has finished.
struct Register {
    Register() { ::testing::UnitTest::GetInstance()->listeners().Append(new EndAfterTests); }
} g_register;

}  // namespace
}  // namespace qortest
