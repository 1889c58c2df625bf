// Reports to the host window, with the stand-in host process answering.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "run/CommandLine.h"
#include "run/HostReports.h"
#include "tests/standins/StandinFolder.h"

namespace qortest {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A unique text per test process, so that atoms of other runs never interfere.
std::wstring Unique(const wchar_t* what) {
    return std::wstring(what) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount());
}

// Restores only the instance number. The window names and message id built from it stay as the
// last test left them, so each test must call PrepareHostMessages after setting its own number.
class HostReports : public ::testing::Test {
protected:
    void SetUp() override { saved_ = qor::g_firstInstance; }
    void TearDown() override { qor::g_firstInstance = saved_; }
    int saved_ = 0;
};

// The number is written in plain decimal, sign included, before a backslash and a fixed GUID, so
// -3 gives names starting with "-3\".
TEST_F(HostReports, NamesAndMessageComeFromTheCurrentInstanceNumber) {
    struct Case {
        int instance;
        const wchar_t* windowClass;
        const wchar_t* title;
        const wchar_t* message;
    } cases[] = {
        {12, L"12\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}", L"12\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}",
         L"12\\{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}"},
        {0, L"0\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}", L"0\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}",
         L"0\\{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}"},
        {-3, L"-3\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}", L"-3\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}",
         L"-3\\{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}"},
    };
    for (const auto& c : cases) {
        qor::g_firstInstance = c.instance;
        qor::PrepareHostMessages();
        EXPECT_EQ(qor::g_hostWindowClass, c.windowClass);
        EXPECT_EQ(qor::g_hostWindowTitle, c.title);
        EXPECT_NE(qor::g_hostReportMessage, 0u);
        // Windows returns the same id for the same message text throughout a session, so
        // registering the expected text again shows which text was used.
        EXPECT_EQ(qor::g_hostReportMessage, ::RegisterWindowMessageW(c.message));
    }
}

// A full round trip: both texts reach the host, its reply comes back as text, and the call returns
// 1 for a host that was found.
TEST_F(HostReports, ReportReachesTheHostWindowOfInstance12AndItsReplyAtomIsDeleted) {
    qor::g_firstInstance = 12;
    qor::PrepareHostMessages();
    const std::wstring reply = Unique(L"reply");
    HostWindow host(12, reply);
    ASSERT_TRUE(host.Ready());

    // The old content must be replaced by the host's reply, not kept or added to.
    std::wstring got = L"stale";
    EXPECT_EQ(qor::SendHostMessage(L"zem_3f_autodown", L"down=1&function=5&pop=-1&errmsg=0", got), 1);
    EXPECT_EQ(got, reply);
    EXPECT_EQ(::GlobalFindAtomW(reply.c_str()), 0) << "the host's reply atom is ours to delete";

    qor::SendUsageReport(L"zem_3f_down", L"down=2&function=1&autodown=0&errmsg=2147500037");
    EXPECT_THAT(host.Reports(), ElementsAre(L"zem_3f_autodown\tdown=1&function=5&pop=-1&errmsg=0",
                                            L"zem_3f_down\tdown=2&function=1&autodown=0&errmsg=2147500037"));
}

// A global atom name holds at most 255 characters, so the text of 256 cannot become one. The
// message is still sent with that part missing, and the call still returns 1.
TEST_F(HostReports, EmptyOrOverlongTextsTravelAsNoAtom) {
    qor::g_firstInstance = 31;
    qor::PrepareHostMessages();
    HostWindow host(31, L"");
    ASSERT_TRUE(host.Ready());

    std::wstring reply = L"untouched";
    // The host answers 0: the reply is left alone.
    EXPECT_EQ(qor::SendHostMessage(L"", L"only-text", reply), 1);
    EXPECT_EQ(reply, L"untouched");
    EXPECT_EQ(qor::SendHostMessage(L"long", std::wstring(256, L'x'), reply), 1);
    // SendUsageReport sends nothing unless both texts are there.
    qor::SendUsageReport(L"", L"text");
    qor::SendUsageReport(L"name", L"");
    qor::SendUsageReport(nullptr, L"text");
    qor::SendUsageReport(L"name", nullptr);
    // Just the two direct sends are recorded; the four SendUsageReport calls, each lacking a name
    // or a text, added nothing.
    EXPECT_THAT(host.Reports(), ElementsAre(L"\tonly-text", L"long\t"));
}

TEST_F(HostReports, WithoutAHostWindowNothingIsSentAndNoAtomIsMade) {
    qor::g_firstInstance = 4711;
    qor::PrepareHostMessages();
    // The case means something only if no window answers to these names, so this stops the test if
    // one does.
    ASSERT_EQ(::FindWindowW(qor::g_hostWindowClass.c_str(), qor::g_hostWindowTitle.c_str()), nullptr);
    // The differing prefixes keep the two texts apart even when both are made within the same
    // clock tick.
    const std::wstring name = Unique(L"name"), text = Unique(L"text");
    std::wstring reply = L"untouched";
    EXPECT_EQ(qor::SendHostMessage(name, text, reply), 0);
    qor::SendUsageReport(name.c_str(), text.c_str());
    EXPECT_EQ(reply, L"untouched");
    // Global atoms outlive the process that adds them, so one made for a report nobody receives
    // would stay in the system's table.
    EXPECT_EQ(::GlobalFindAtomW(name.c_str()), 0);
    EXPECT_EQ(::GlobalFindAtomW(text.c_str()), 0);
}

// 12 is the beginning of 120, so this shows that the window names must match in full. The host of
// 12 stays open while the names are rebuilt for 120; the send then returns 0 and the host records
// nothing.
TEST_F(HostReports, AHostOfAnotherInstanceIsNotReached) {
    qor::g_firstInstance = 12;
    qor::PrepareHostMessages();
    HostWindow host(12, L"");
    ASSERT_TRUE(host.Ready());
    qor::g_firstInstance = 120;
    qor::PrepareHostMessages();
    std::wstring reply;
    EXPECT_EQ(qor::SendHostMessage(L"zem_3f_down", L"down=1", reply), 0);
    EXPECT_THAT(host.Reports(), IsEmpty());
}

}  // namespace

}  // namespace qortest
