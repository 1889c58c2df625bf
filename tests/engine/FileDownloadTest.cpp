#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

#include "engine/IndexFileDownload.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestServers.h"
#include "transfer/FileCheck.h"

namespace qortest {

namespace {

class FileDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(dir_);
        WriteWithFolders(dir_ + L"\\a.dat", "content already in place");
        ASSERT_TRUE(qor::ComputeFileCheck(dir_ + L"\\a.dat", L"a.dat", check_));
    }
    void TearDown() override { RemoveTree(dir_); }

    const std::wstring dir_ = L"download_shortcut";
    std::wstring check_;
};

// A target that already holds the expected content is taken without a transfer, whatever the case
// of the hexadecimal letters in the expected value; nothing listens at the address, so a
// transfer would fail.
TEST_F(FileDownload, TargetWithTheExpectedCheckIsTakenWhateverTheCaseOfItsDigits) {
    std::wstring upper = check_, mixed = check_;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<wchar_t>(std::towupper(mixed[i]));
    ASSERT_NE(check_, upper) << "the value has hexadecimal letters";
    const std::string nowhere = qortest::LoopbackUrl(qortest::ClosedPort(), "/a");

    for (const std::wstring& expected : {check_, upper, mixed}) {
        qor::ProgressState progress;
        const int r =
            qor::DownloadAndUnpack(dir_ + L"\\a.raw", nowhere, dir_ + L"\\a.dat", &expected, &progress);
        EXPECT_EQ(0, r) << qor::ToAnsi(expected);
        EXPECT_EQ(1.0, progress.Fraction());
        EXPECT_FALSE(FileExists(dir_ + L"\\a.raw"));
    }

    // Another value sends it to the server, which is not there: the connection's code comes back.
    std::wstring other = check_;
    other[0] = other[0] == L'0' ? L'1' : L'0';
    EXPECT_EQ(7, qor::DownloadAndUnpack(dir_ + L"\\a.raw", nowhere, dir_ + L"\\a.dat", &other, nullptr));
}

}  // namespace

}  // namespace qortest
