// Where the dialog's "report it to us" link goes: the feedback form on the update server's host,
// unless qorver.dat names another page.
#include <gtest/gtest.h>

#include <string>

#include "dialog/FeedbackPage.h"
#include "tests/support/QorverDat.h"
#include "tests/support/ScratchFolder.h"

namespace qortest {

namespace {

TEST(FeedbackPageAddress, IsTheFeedbackFormOnTheUpdateServersHostUnlessTheSettingNamesAnother) {
    qortest::ScratchFolder folder;
    const std::wstring withSetting = folder / L"with.dat";
    const std::wstring without = folder / L"without.dat";
    ASSERT_TRUE(qortest::WriteQorverDat(withSetting, {"http://x", false, "http://help.example/form"}));
    ASSERT_TRUE(qortest::WriteQorverDat(without, {"http://x"}));
    struct Case {
        const wchar_t* base;
        std::wstring settings;
        const wchar_t* address;
    };
    const Case cases[] = {
        // The server's folder and port: only its scheme, host and port are kept.
        {L"http://127.0.0.1:8080/slow/t", without, L"http://127.0.0.1:8080/feedback/write.php?id=34"},
        {L"https://update.velmora.com", without, L"https://update.velmora.com/feedback/write.php?id=34"},
        {L"update.example/sub", without, L"update.example/feedback/write.php?id=34"},
        {L"https://update.velmora.com", folder / L"missing.dat",
         L"https://update.velmora.com/feedback/write.php?id=34"},
        {L"https://update.velmora.com", L"", L"https://update.velmora.com/feedback/write.php?id=34"},
        {L"https://update.velmora.com", withSetting, L"http://help.example/form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base) + L" " + c.settings));
        EXPECT_EQ(c.address, qor::FeedbackPageAddress(c.base, c.settings));
    }
}

}  // namespace

}  // namespace qortest
