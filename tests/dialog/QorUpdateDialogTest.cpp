// The update dialog over the program's own layout and strings, with a job thread the test ends
// when it wants: the view per mode, the progress rules, the error panels, cancel and retry, the
// closing report and the stored reinstall request.
#include "dialog/QorUpdateDialog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/GdiGuards.h"
#include "platform/MemberRegistry.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "skin/window/CZuImageWnd.h"
#include "skin/window/CZuProgress.h"
#include "skin/window/CZuRichText.h"
#include "skin/window/ZuNotify.h"
#include "tests/dialog/PaneTestSupport.h"
#include "tests/support/Canvas.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

// A job thread that runs until the test ends it with an exit code.
class FakeJob {
public:
    // A manual-reset event that starts unsignalled holds the thread until End. The thread is
    // started in the constructor body, not in the initialiser list, because Run reads members
    // declared after thread_, and these must be initialised first.
    FakeJob() : release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_.Reset(::CreateThread(nullptr, 0, &FakeJob::Run, this, 0, nullptr));
    }
    // The thread works on a raw pointer to this object, so it has to be let go and waited for
    // before the members are destroyed. If a test has ended the job already, this call does
    // nothing.
    ~FakeJob() { End(0); }
    HANDLE Handle() const { return thread_.Get(); }
    // Ends the thread and waits until it has ended.
    void End(int code) {
        // The first exit code stands: after End(kFailure), the destructor's End(0) returns here
        // and changes nothing.
        if (ended_) return;
        ended_ = true;
        // The code is stored before the event is set. The thread reads it after its wait returns,
        // so the event orders the two accesses and a plain int is enough.
        code_ = code;
        ::SetEvent(release_.Get());
        ::WaitForSingleObject(thread_.Get(), 5000);
    }

private:
    // The returned value becomes the thread's exit code, which is how the dialog learns the
    // outcome. The cast keeps the bits, so a negative int such as kFailure arrives as 0x80000007.
    static DWORD WINAPI Run(void* self) {
        auto* job = static_cast<FakeJob*>(self);
        ::WaitForSingleObject(job->release_.Get(), INFINITE);
        return static_cast<DWORD>(job->code_);
    }
    // Declared before the thread handle, so the event exists when the thread starts and is closed
    // after the thread's handle.
    qor::UniqueKernelHandle release_;
    qor::UniqueKernelHandle thread_;
    int code_ = 0;
    bool ended_ = false;
};

// Negative as an int. The closing report prints the same bits unsigned, so 0x80000007 appears
// there as errmsg=2147483655.
constexpr int kFailure = static_cast<int>(0x80000007);  // a transfer failure, libcurl code 7
const std::wstring kName = L"云安全";
using qor::kReinstallKey;
using qor::kReinstallValue;

// An aggregate with defaults: a case written as {1, 5, 0} sets enable, featureId and installer, in
// that order, and keeps the default learn-more address and name. A new field in the middle would
// shift the values of those brace lists.
struct Mode {
    int enable = 1;
    int featureId = 5;
    int installer = 0;
    std::wstring learnMore = L"http://127.0.0.1/learn";
    std::wstring name = kName;
};

// One call of the message box service, kept so that a test can check what the user would have been
// asked.
struct Box {
    std::wstring text, caption;
    UINT type;
};

// Make builds a dialog whose services write into the records below or answer from the switches. A
// test then drives it with Click, EndJob and OnPollTick, and Close ends it and hands back its
// report. The records last for the whole test, so a test that loops over cases empties the ones it
// counts and drops the dialog before the next Make.
struct DialogFixture : ::testing::Test {
    // The dialog gets a pointer to this record, and the record outlives each dialog. A fraction
    // stored in one case is still there in the next unless it is stored anew.
    qor::ProgressState progress;
    // Held by pointer because each thread keeps its job's address, which must not move when the
    // vector grows. Jobs that have ended stay here too, so their handles remain open and a
    // restarted job cannot be given the same handle value.
    std::vector<std::unique_ptr<FakeJob>> jobs;
    std::vector<std::pair<std::wstring, std::wstring>> reports;
    std::vector<std::wstring> opened;
    std::vector<Box> boxes;
    // The button every message box returns. By default a cancel is not confirmed, so a test that
    // wants one sets IDOK.
    int boxAnswer = IDCANCEL;
    // Runs inside the message box service, before the answer is returned. It stands for whatever
    // happens while the user is still looking at the box.
    std::function<void()> whileBoxIsUp;
    bool restartFails = false;
    bool jobStarts = true;  // false: the dialog is handed no thread, as when none could be started
    int stops = 0;          // stop requests the dialog made
    bool waiting = false;   // the job waits for another run on the program folder
    // Last, so that it goes first, before the records its services write to.
    std::unique_ptr<CQorUpdateDialog> dialog;

    // gtest calls this once per test suite, so it runs again for ReinstallFixture, which inherits
    // it.
    static void SetUpTestSuite() {
        ZuSkinTable::LoadSkins(60000);
        ZuStyleTable::LoadStyles(60001);
        ZuString::LoadStrings(60002);
    }

    // The newest job: the one from Make or, after a retry, the one the restart service added. It
    // needs an earlier Make, since the vector is empty before that.
    FakeJob& Job() { return *jobs.back(); }

    // Sets the dialog up in the order it needs: mode, services and control factory first, then the
    // window, which is built from them. A job is created even when jobStarts is false, so Job()
    // stays valid while the dialog itself is handed a null thread.
    void Make(const Mode& mode, const qor::ProgressState* record) {
        jobs.push_back(std::make_unique<FakeJob>());
        dialog = std::make_unique<CQorUpdateDialog>(record, jobStarts ? Job().Handle() : nullptr);
        // The arguments are not in the order of Mode's fields: the name and addresses come before
        // the feature id and the installer flag.
        dialog->SetMode(mode.enable, mode.name, mode.learnMore, L"http://127.0.0.1/pane", mode.featureId,
                        mode.installer);
        CQorUpdateDialog::Services services;
        // The return type is spelled out because the two returns have different types, a null
        // pointer and a HANDLE. The fraction goes back to 0 before the new job starts, so the new
        // run does not begin with the progress of the failed one.
        services.restartJob = [this]() -> HANDLE {
            if (restartFails) return nullptr;
            progress.fraction.store(0.0);
            jobs.push_back(std::make_unique<FakeJob>());
            return Job().Handle();
        };
        // Counts the request and leaves the fake thread running, so a test can tell being asked to
        // stop from having stopped. The thread ends when the test calls End.
        services.stopJob = [this]() { ++stops; };
        // Both texts are copied into strings here, so the record does not depend on how long the
        // dialog keeps its buffers.
        services.sendReport = [this](const wchar_t* name, const wchar_t* text) {
            reports.emplace_back(name, text);
        };
        services.openAddress = [this](HWND, const std::wstring& address) { opened.push_back(address); };
        services.messageBox = [this](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
            // The box is recorded before the hook runs, so boxes stay in the order they were
            // opened even if the hook causes another. The answer is read after the hook, which may
            // therefore still change it.
            boxes.push_back({text, caption, type});
            if (whileBoxIsUp) whileBoxIsUp();
            return boxAnswer;
        };
        services.feedbackAddress = L"http://127.0.0.1/feedback/write.php?id=34";
        services.waitingForOtherRun = [this] { return waiting; };
        dialog->SetServices(std::move(services));
        // No browser here: the pane's own tests cover it.
        dialog->WebPane().SetControlFactory([](const wchar_t*, IUnknown** out) {
            *out = nullptr;
            // With this result the pane keeps its window but gets no browser, and CreateFrame is
            // still expected to succeed. The out pointer is cleared first, as COM asks of a call
            // that fails.
            return REGDB_E_CLASSNOTREG;
        });
        ASSERT_TRUE(dialog->CreateFrame(nullptr));
    }
    // The usual form, with the fixture's own record. A test that wants a dialog without a record
    // passes null to the other overload.
    void Make(const Mode& mode = Mode()) { Make(mode, &progress); }

    CZuDialogView& View() { return dialog->View(); }
    bool Shown(UINT id) { return View().IsItemShown(id); }
    // TinyXML's GetText gives the text of an element's first child when that child is text. The
    // result is therefore the message up to its first inner element, and the links after it are
    // not included. A control or content that is absent gives an empty string, so a comparison
    // fails instead of a null pointer being followed.
    std::wstring Message() {
        auto* rich = dynamic_cast<CZuRichText*>(View().FindItem(CQorUpdateDialog::kMessage));
        if (!rich || !rich->Content() || !rich->Content()->GetText()) return std::wstring();
        return qor::FromUtf8(rich->Content()->GetText());
    }
    // The ids of the links inside the message, in their order.
    std::vector<int> MessageLinks() {
        std::vector<int> ids;
        auto* rich = dynamic_cast<CZuRichText*>(View().FindItem(CQorUpdateDialog::kMessage));
        if (!rich || !rich->Content()) return ids;
        // Looks at direct children only. A link without a numeric id is listed as 0, so it still
        // shows up in a comparison of the lists.
        for (const TiXmlElement* a = rich->Content()->FirstChildElement("a"); a;
             a = a->NextSiblingElement("a")) {
            int id = 0;
            a->QueryIntAttribute("id", &id);
            ids.push_back(id);
        }
        return ids;
    }
    // The order matters, because the lists are compared element by element: retry comes before
    // feedback.
    const std::vector<int> kErrorLinks = {CQorUpdateDialog::kRetry, CQorUpdateDialog::kFeedback};
    int Bar() {
        auto* bar = dynamic_cast<CZuProgress*>(View().FindItem(CQorUpdateDialog::kProgress));
        // -1 lies outside the 0 to 100 a bar shows, so an absent bar cannot pass for an empty one.
        return bar ? bar->Value() : -1;
    }
    std::wstring WindowText() {
        wchar_t text[256] = {};
        ::GetWindowTextW(dialog->Hwnd(), text, 256);
        return text;
    }
    // Sends the dialog the record the view would relay for a click. It goes straight to the frame,
    // so it reaches the handler even for an item that is hidden. SendMessage returns after the
    // handler has finished, including any message box service call, so results can be checked on
    // the next line.
    void Click(UINT item) {
        ZuNmClick record = {};
        record.hdr.hwndFrom = View().Hwnd();
        record.hdr.idFrom = kZuViewControlId;
        record.hdr.code = ZN_CLICK;
        record.itemId = item;
        record.itemClass = "text";
        ::SendMessageW(dialog->Hwnd(), WM_NOTIFY, kZuViewControlId, reinterpret_cast<LPARAM>(&record));
    }
    // Ends the newest job and polls by hand, so the dialog has noticed the end when this returns
    // and no timer has to be waited for.
    void EndJob(int code) {
        Job().End(code);
        dialog->OnPollTick();
    }
    // Destroys the dialog's window, as the end of its modal loop does, then the dialog, and answers
    // its one closing report.
    std::wstring Close() {
        if (dialog) dialog->Destroy();
        dialog.reset();
        // Counts every report since the list was last emptied, so a test that closes several
        // dialogs must clear it in between.
        EXPECT_EQ(1u, reports.size());
        // The expectation above does not stop the test, and back() on an empty vector would be
        // undefined.
        if (reports.empty()) return std::wstring();
        EXPECT_EQ(L"zem_3f_down", reports.back().first);
        return reports.back().second;
    }
};

// The rows show that two things decide the view. Enabling or upgrading chooses the texts, and the
// remote look replaces the title, banner and icon and hides the learn-more link. Feature 27 has
// the remote look even when upgrading, while feature 3 has it just when enabling.
TEST_F(DialogFixture, TheViewIsSetUpForTheRunsModeAndFeature) {
    struct Case {
        const char* name;
        Mode mode;
        std::wstring title, windowText, message;
        bool learnMore, remote;
    } cases[] = {
        {"enable",
         {1, 5, 0, L"http://127.0.0.1/learn"},
         L"会员特权 - 云安全",
         L"会员特权 - 云安全",
         L"正在为您启用云安全功能，请稍候...",
         true,
         false},
        {"upgrade without learn-more",
         {0, 1, 0, L""},
         L"正在进行升级",
         L"正在进行升级",
         L"正在进行升级，请稍候...",
         false,
         false},
        // A link the dialog would not open is not offered.
        {"learn-more that is no web page",
         {1, 5, 0, L"file:///C:/Windows/notepad.exe"},
         L"会员特权 - 云安全",
         L"会员特权 - 云安全",
         L"正在为您启用云安全功能，请稍候...",
         false,
         false},
        {"learn-more over https",
         {1, 5, 0, L"HTTPS://127.0.0.1/learn"},
         L"会员特权 - 云安全",
         L"会员特权 - 云安全",
         L"正在为您启用云安全功能，请稍候...",
         true,
         false},
        {"remote expert, enable",
         {1, 3, 0, L"http://127.0.0.1/learn"},
         L"专家加速",
         L"会员特权 - 云安全",
         L"正在为您启用云安全功能，请稍候...",
         false,
         true},
        {"feature 3 upgrading is no remote expert",
         {0, 3, 0, L"http://127.0.0.1/learn"},
         L"正在进行升级",
         L"正在进行升级",
         L"正在进行升级，请稍候...",
         true,
         false},
        {"remote expert 27, upgrade",
         {0, 27, 0, L"http://127.0.0.1/learn"},
         L"专家加速",
         L"正在进行升级",
         L"正在进行升级，请稍候...",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to 1 so that the 0 expected after Make shows that setting up a dialog clears it,
        // rather than that it was 0 all along.
        qor::g_autoRetry = 1;
        Make(c.mode);
        EXPECT_EQ(0, qor::g_autoRetry);
        // The window text and the title inside the view are checked apart because they differ in
        // the remote look, where only the title inside the view changes.
        EXPECT_EQ(c.windowText, WindowText());
        EXPECT_EQ(c.title, View().FindItem(CQorUpdateDialog::kTitle)->InnerText());
        EXPECT_EQ(c.message, Message());
        EXPECT_EQ(c.learnMore, Shown(CQorUpdateDialog::kLearnMore));
        EXPECT_EQ(!c.remote, Shown(CQorUpdateDialog::kIcon));
        auto* banner = dynamic_cast<CZuImageWnd*>(View().FindItem(CQorUpdateDialog::kBanner));
        ASSERT_TRUE(banner);
        EXPECT_EQ(c.remote ? "bg_remote" : "bg_content", banner->SkinName());
        const ZuPosition::PosList& pos = View().FindItem(CQorUpdateDialog::kTitle)->Position();
        // The first item is the left edge. Without the icon the title moves from 27 to 6, into the
        // room the icon took.
        EXPECT_EQ(c.remote ? 6 : 27, pos.items[0].value);

        EXPECT_TRUE(Shown(CQorUpdateDialog::kProgress));
        EXPECT_TRUE(Shown(CQorUpdateDialog::kCancelLink));
        for (UINT id : {50000u, 60001u}) EXPECT_FALSE(Shown(id)) << id;
        EXPECT_TRUE(MessageLinks().empty());
        EXPECT_EQ(CQorUpdateDialog::kStillRunning, dialog->ExitCode());
        // The pane sits in the view, hidden until a page loads.
        HWND pane = ::GetDlgItem(View().Hwnd(), CQorUpdateDialog::kPane);
        EXPECT_EQ(dialog->WebPane().Hwnd(), pane);
        EXPECT_EQ(L"http://127.0.0.1/pane", dialog->WebPane().Address());
        // The job is ended before the dialog goes, so nothing is left running when the next case
        // replaces both.
        Job().End(0);
        dialog.reset();
    }
}

// The message is markup, so the name has to be escaped when it is put in. Unescaped, the b element
// would become a child of its own, and Message() would stop at the text before it.
TEST_F(DialogFixture, AFeatureNameIsShownAsWrittenEvenWithMarkupCharacters) {
    Mode mode;
    mode.name = L"A&B <b>x</b>";
    Make(mode);
    EXPECT_EQ(L"正在为您启用A&B <b>x</b>功能，请稍候...", Message());
}

// For the update engine the bar shows the fraction times 100, cut to a whole number: 0.9375 gives
// 93. For an installer between 90 and 97 it shows 90 plus one for every ten completed ticks, that
// is 90 + (ticks - 1) / 10 in whole numbers: 10 ticks give 90, 11 give 91, 20 give 91 and 101 give
// 100. NearEnd holds from 88 on for both kinds.
TEST_F(DialogFixture, TheBarFollowsTheJobAndAnInstallerCreepsFrom90To97) {
    struct Case {
        const char* name;
        double fraction;
        int installer;
        int ticks;
        int shown;
        bool nearEnd;
    } cases[] = {
        {"half way", 0.5, 0, 1, 50, false},
        {"truncated", 0.879, 0, 1, 87, false},
        {"near the end", 0.88, 0, 1, 88, true},
        {"no creep for the update engine", 0.9375, 0, 20, 93, true},
        {"installer below the range", 0.89, 1, 20, 89, true},
        {"installer above the range", 0.995, 1, 20, 99, true},
        // 0.98 x 100 is a hair below 98 in binary, so it counts as 97.
        {"installer at 0.98", 0.98, 1, 20, 91, true},
        {"installer, first ten ticks", 0.95, 1, 10, 90, true},
        {"installer, eleventh tick", 0.95, 1, 11, 91, true},
        {"installer, hundredth tick", 0.95, 1, 100, 99, true},
        {"installer, 101st tick", 0.95, 1, 101, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mode mode;
        mode.installer = c.installer;
        progress.fraction.store(c.fraction);
        Make(mode);
        // Ticks are made by hand and no messages are pumped, so the dialog's own poll timer cannot
        // add to the count the expected values depend on.
        for (int i = 0; i < c.ticks; ++i) dialog->OnPollTick();
        EXPECT_EQ(c.shown, Bar());
        EXPECT_EQ(c.nearEnd, dialog->NearEnd());
        EXPECT_EQ(CQorUpdateDialog::kStillRunning, dialog->ExitCode());
        Job().End(0);
        dialog.reset();
    }
}

// A job waiting for another run's job on the program folder: the message says so for as long as
// it waits, and the running message comes back once the job goes on.
TEST_F(DialogFixture, AJobWaitingForAnotherRunOnTheFolderSaysSo) {
    Make();
    // Taken from the dialog rather than written out, since the test is about coming back to the
    // same text, whatever it is.
    const std::wstring running = Message();
    waiting = true;
    dialog->OnPollTick();
    EXPECT_EQ(L"另一个升级程序正在更新此程序目录，请稍候（最多等待5分钟）……", Message());
    waiting = false;
    dialog->OnPollTick();
    EXPECT_EQ(running, Message());
    // Any code that is not 0 would do. The job is ended so that Close finds a finished run and its
    // one report.
    EndJob(1);
    Close();
}

TEST_F(DialogFixture, WhileABusyServerIsWaitedForTheMessageSaysSoThenGoesBack) {
    for (int enable : {1, 0}) {
        SCOPED_TRACE(enable);
        Mode mode;
        mode.enable = enable;
        Make(mode);
        const std::wstring running = Message();
        // The wait reaches the dialog through the shared progress record, not through a service.
        // The 37 seconds appear in the text at the next tick, and a wait of 0 brings the running
        // message back.
        qor::ReportWaiting(&progress, 37);
        dialog->OnPollTick();
        EXPECT_EQ(L"升级服务器正忙，37秒后自动重试，请稍候...", Message());
        qor::ReportWaiting(&progress, 0);
        dialog->OnPollTick();
        EXPECT_EQ(running, Message());
        Job().End(0);
        dialog.reset();
    }
}

TEST_F(DialogFixture, WithoutAProgressRecordTheBarStaysAtZero) {
    // The record holds 50 percent, but the dialog is handed null. A bar at 0 therefore shows that
    // it reads nothing but the record it was given.
    progress.fraction.store(0.5);
    Make(Mode(), nullptr);
    dialog->OnPollTick();
    EXPECT_EQ(0, Bar());
}

TEST_F(DialogFixture, ASuccessfulJobClosesTheDialogAbout100msLaterAndReportsDown1) {
    Make();
    progress.fraction.store(0.4);
    // End rather than EndJob, so that no tick is made by hand and the dialog's own poll timer has
    // to find the ended thread.
    Job().End(0);
    const ULONGLONG start = ::GetTickCount64();
    // The real timers this time: the poll sees the end, the close timer ends the dialog.
    EXPECT_TRUE(qortest::PumpUntil([&] { return dialog->ResultCode() == 1; }, 3000));
    // Slightly less than the 100 ms delay, because the tick count advances in steps of several
    // milliseconds and the measured time can come out a little short.
    EXPECT_GE(::GetTickCount64() - start, 90u);
    EXPECT_EQ(0, dialog->ExitCode());
    // The fraction stopped at 0.4, so the 100 comes from the job's success and not from the
    // record.
    EXPECT_EQ(100, Bar());
    EXPECT_EQ(L"down=1&function=5&autodown=0&errmsg=0", Close());
}

// The mode decides how the panel can be left: enabling offers the links and the exit button,
// upgrading keeps the cancel link. The check box appears when enabling through the update engine
// and not for an installer. The general network text names the code only in upgrade mode, while
// the texts for a particular cause name it in both.
TEST_F(DialogFixture, AFailedJobTurnsTheWindowIntoItsErrorPanel) {
    struct Case {
        const char* name;
        Mode mode;
        int code;
        std::wstring message;
        bool errorLinks, checkBox;
    } cases[] = {
        {"enable", {1, 5, 0}, kFailure, L"服务器可能处于繁忙状态，功能启用失败，请您稍候", true, true},
        {"enable an installer",
         {1, 5, 1},
         kFailure,
         L"服务器可能处于繁忙状态，功能启用失败，请您稍候",
         true,
         false},
        {"upgrade",
         {0, 1, 0},
         kFailure,
         L"升级失败，可能由于网络原因，请稍候重试。（错误码 0x80000007）",
         false,
         false},
        // A channel refused by its release signature names its code in either mode.
        {"enable, refused by the signature",
         {1, 5, 0},
         static_cast<int>(0x8004E505u),
         L"功能启用失败：升级文件未通过发布签名验证。（错误码 0x8004E505）",
         true,
         true},
        {"upgrade, refused by the signature",
         {0, 1, 0},
         static_cast<int>(0x8004E504u),
         L"升级失败：升级文件未通过发布签名验证。（错误码 0x8004E504）",
         false,
         false},
        {"upgrade, refused for a stale timestamp",
         {0, 1, 0},
         static_cast<int>(0x8004E507u),
         L"升级失败：升级文件未通过发布签名验证。（错误码 0x8004E507）",
         false,
         false},
        {"upgrade, a code just past the block",
         {0, 1, 0},
         static_cast<int>(0x8004E508u),
         L"升级失败，可能由于网络原因，请稍候重试。（错误码 0x8004E508）",
         false,
         false},
        // A refused server certificate is no network fault, and a malformed pubkey= of the client's
        // own settings is no fault of the files.
        {"upgrade, the certificate refused",
         {0, 1, 0},
         static_cast<int>(0x8000003Cu),
         L"升级失败：服务器证书未通过验证，无法确认连接的是升级服务器。（错误码 0x8000003C）",
         false,
         false},
        {"enable, the certificate refused",
         {1, 5, 0},
         static_cast<int>(0x8000003Cu),
         L"功能启用失败：服务器证书未通过验证，无法确认连接的是升级服务器。（错误码 0x8000003C）",
         true,
         true},
        {"upgrade, the local key setting",
         {0, 1, 0},
         static_cast<int>(0x8004E506u),
         L"升级失败：本机升级设置有误（qorver.dat 中的 pubkey），请重新安装本程序。（错误码 0x8004E506）",
         false,
         false},
        {"enable an installer, the local key setting",
         {1, 5, 1},
         static_cast<int>(0x8004E506u),
         L"功能启用失败：本机升级设置有误（qorver.dat 中的 pubkey），请重新安装本程序。（错误码 0x8004E506）",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.mode);
        progress.fraction.store(0.3);
        EndJob(c.code);
        EXPECT_EQ(c.code, dialog->ExitCode());
        // The bar is hidden by now, but its value has still gone from 30 to 100.
        EXPECT_EQ(100, Bar());
        EXPECT_EQ(c.message, Message());
        // The retry and feedback links come inside the message, after its text.
        EXPECT_EQ(c.errorLinks ? kErrorLinks : std::vector<int>(), MessageLinks());
        EXPECT_EQ(c.errorLinks, Shown(CQorUpdateDialog::kExitButton));
        // The message takes the bar's place in either mode.
        EXPECT_FALSE(Shown(CQorUpdateDialog::kProgress));
        EXPECT_EQ(!c.errorLinks, Shown(CQorUpdateDialog::kCancelLink));
        if (c.errorLinks) {
            EXPECT_FALSE(Shown(CQorUpdateDialog::kLearnMore));
        }
        EXPECT_EQ(c.checkBox, Shown(CQorUpdateDialog::kAutoRetryCheck));
        // When the box is offered it starts checked, so a user who simply closes the panel has
        // agreed to the automatic retry. When it is not offered it must read as unchecked.
        EXPECT_EQ(c.checkBox, View().IsItemChecked(CQorUpdateDialog::kAutoRetryCheck));
        // The dialog stays up for the user.
        qortest::PumpFor(250);
        // The 250 ms pumped above are well over the 100 ms after which a success closes the
        // dialog. A result still at 0 means that no close timer was started.
        EXPECT_EQ(0, dialog->ResultCode());
        dialog.reset();
    }
}

namespace {
// IntersectRect reports an empty overlap as none, so rectangles that share just an edge do not
// meet: 0 to 10 and 10 to 20 are apart.
bool Meet(const RECT& a, const RECT& b) {
    RECT both;
    return ::IntersectRect(&both, &a, &b) != FALSE;
}
// Shared edges count as inside, so an item may fill its place exactly.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
}  // namespace

// Every message the failure panel can show, in either mode, drawn on the display: no link meets the
// text, and nothing is drawn outside the message's place (a long one wraps). Each panel is saved
// as a picture (build/dialog-shots/) for a look.
TEST_F(DialogFixture, TheErrorPanelsLinksNeverMeetItsText) {
    // Each code is combined with each mode below, 9 by 4, which makes 36 panels.
    struct Case {
        const char* name;
        int code;
    } codes[] = {
        {"network", kFailure},
        {"no manifest", static_cast<int>(0x8004E501u)},
        {"other channel", static_cast<int>(0x8004E502u)},
        {"expired", static_cast<int>(0x8004E503u)},
        {"rollback", static_cast<int>(0x8004E504u)},
        {"tampered", static_cast<int>(0x8004E505u)},
        {"key setting", static_cast<int>(0x8004E506u)},
        {"certificate", static_cast<int>(0x8000003Cu)},
        {"http 404", static_cast<int>(0x80000194u)},
    };
    struct ModeCase {
        const char* name;
        Mode mode;
    } modes[] = {
        {"enable", {1, 5, 0}},
        {"installer", {1, 5, 1}},
        {"upgrade", {0, 1, 0}},
        // A long feature name is no part of a failure text, but of the window's title.
        {"enable, long name",
         {1, 5, 0, L"http://127.0.0.1/learn", L"一个名字很长很长很长很长很长很长的功能"}},
    };
    const std::wstring folder = BuildPath(L"dialog-shots");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Lives across both loops, because saving a picture needs GDI+ to be running. Whether it
    // started is checked at each save.
    const qor::ScopedGdiplus gdiplus;
    for (const ModeCase& m : modes) {
        for (const Case& c : codes) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.name);
            Make(m.mode);
            EndJob(c.code);
            ::ShowWindow(dialog->Hwnd(), SW_SHOWNORMAL);
            ::RedrawWindow(dialog->Hwnd(), nullptr, nullptr,
                           RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Gives the display time to show what was just painted, since the picture below is
            // copied from the screen and not drawn by the dialog.
            qortest::PumpFor(100);

            auto* rich = dynamic_cast<CZuRichText*>(View().FindItem(CQorUpdateDialog::kMessage));
            ASSERT_TRUE(rich);
            std::vector<RECT> links, texts = rich->TextRects();
            for (const CZuRichText::Link& link : rich->Links()) links.push_back(link.rect);
            // With an empty list the loops below would run no checks and the test would pass
            // without having looked at anything.
            ASSERT_FALSE(texts.empty());
            for (const RECT& link : links) {
                for (const RECT& text : texts)
                    EXPECT_FALSE(Meet(link, text)) << "link " << Describe(link) << " text " << Describe(text);
            }
            // Nor does the bar, where it is shown.
            if (Shown(CQorUpdateDialog::kProgress)) {
                for (const RECT& text : texts)
                    EXPECT_FALSE(Meet(View().FindItem(CQorUpdateDialog::kProgress)->Rect(), text))
                        << "bar, text " << Describe(text);
            }
            // Starts at i + 1 so that each pair is compared once and no link is compared with
            // itself.
            for (size_t i = 0; i < links.size(); ++i)
                for (size_t k = i + 1; k < links.size(); ++k) EXPECT_FALSE(Meet(links[i], links[k]));
            for (const RECT& r : rich->TextRects()) EXPECT_TRUE(Inside(r, rich->Rect())) << Describe(r);
            for (const CZuRichText::Link& link : rich->Links())
                EXPECT_TRUE(Inside(link.rect, rich->Rect())) << Describe(link.rect);
            // In enable mode the user is offered a retry and the feedback page.
            const bool enable = m.mode.enable != 0;
            EXPECT_EQ(enable ? 2u : 0u, links.size());

            RECT window{};
            ::GetWindowRect(dialog->Hwnd(), &window);
            Canvas shot(window.right - window.left, window.bottom - window.top);
            {
                // Null gives the device context of the whole screen, which is why the window's
                // screen position is the source of the copy. The block gives it back before the
                // picture is saved.
                const qor::WindowDc screen(nullptr);
                ::BitBlt(shot.Dc(), 0, 0, shot.Width(), shot.Height(), screen.Get(), window.left, window.top,
                         SRCCOPY);
            }
            // Blanks and commas are replaced to make a plain file name: "enable, long name" with
            // "http 404" becomes "enable__long_name-http_404".
            std::string name = std::string(m.name) + "-" + c.name;
            for (char& ch : name)
                if (ch == ' ' || ch == ',') ch = '_';
            EXPECT_TRUE(gdiplus.Ok() && SavePng(shot, folder + L"\\" + qor::FromUtf8(name) + L".png"));
            dialog.reset();
        }
    }
}

// A job whose thread could not be started failed: the dialog shows its failure panel at once
// instead of a bar that waits for nothing, and closing it is no cancel.
TEST_F(DialogFixture, AJobThreadThatCouldNotBeStartedIsAFailedJob) {
    struct Case {
        const char* name;
        Mode mode;
        std::wstring message, report;
    } cases[] = {
        {"enable",
         {1, 5, 0},
         L"服务器可能处于繁忙状态，功能启用失败，请您稍候",
         L"down=2&function=5&autodown=1&errmsg=2147500037"},
        {"upgrade",
         {0, 1, 0},
         L"升级失败，可能由于网络原因，请稍候重试。（错误码 0x80004005）",
         L"down=2&function=1&autodown=0&errmsg=2147500037"},
    };
    // Make now hands the dialog a null thread, which the dialog has to treat as a job that ended
    // with E_FAIL. In the report that is 0x80004005 printed unsigned, 2147500037.
    jobStarts = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        boxes.clear();
        Make(c.mode);
        // Nothing is ticked by hand, so the failure has to come up through the dialog's own
        // messages.
        EXPECT_TRUE(qortest::PumpUntil([&] { return dialog->ExitCode() == E_FAIL; }, 3000));
        EXPECT_EQ(c.message, Message());
        EXPECT_EQ(c.mode.enable != 0, !MessageLinks().empty());
        Click(CQorUpdateDialog::kCloseButton);
        EXPECT_TRUE(boxes.empty()) << "closing a failure asks nothing";
        EXPECT_FALSE(dialog->Cancelled());
        // Closing a failure gives the same result code as a confirmed cancel. Cancelled() and
        // down=2 in the report, in place of down=3, tell them apart.
        EXPECT_EQ(2, dialog->ResultCode());
        // Closing a failed enabling with the box checked also stores a request in the registry,
        // which is why the value is deleted straight afterwards.
        EXPECT_EQ(c.report, Close());
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kReinstallKey, kReinstallValue);
    }
}

// A cancel is refused when two things hold together: the run is an installer, and the dialog has
// seen it reach 88. The update engine can still be cancelled at 95. The state is looked at again
// after the user has answered, so an installer that passes 88 while the question is up brings a
// second box and no cancel.
TEST_F(DialogFixture, ACancelWhileRunningAsksFirstAndIsRefusedNearTheEndOfAnInstaller) {
    const std::wstring confirm =
        L"正在启用云安全功能，稍等一会您就可以使用这个功能了。\r\n您确定要停止启用这个功能吗？";
    const std::wstring cannot =
        L"云安全安装程序正在运行，无法取消。如果确定不需要此服务，请等安装完成再在开始菜单或者控制面板卸载云"
        L"安全。";
    struct Case {
        const char* name;
        int installer;
        double fraction;
        int answer;
        double fractionWhileAsked;  // < 0: unchanged
        std::vector<std::wstring> boxes;
        bool cancelled;
    } cases[] = {
        {"confirmed", 0, 0.5, IDOK, -1, {confirm}, true},
        {"not confirmed", 0, 0.5, IDCANCEL, -1, {confirm}, false},
        {"update engine near the end", 0, 0.95, IDOK, -1, {confirm}, true},
        {"installer at 87", 1, 0.87, IDOK, -1, {confirm}, true},
        {"installer at 88", 1, 0.88, IDOK, -1, {cannot}, false},
        {"installer passes 88 while asking", 1, 0.87, IDOK, 0.9, {confirm, cannot}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        boxes.clear();
        stops = 0;
        Mode mode;
        mode.installer = c.installer;
        progress.fraction.store(c.fraction);
        Make(mode);
        // The dialog learns the fraction at a tick, so without this one the click would be judged
        // by a progress of 0.
        dialog->OnPollTick();
        boxAnswer = c.answer;
        // Captures the loop's case by reference, so it is cleared again before the case ends.
        // Where two boxes appear it runs twice, and the second time it stores the same fraction
        // again.
        whileBoxIsUp = [&] {
            if (c.fractionWhileAsked >= 0) {
                progress.fraction.store(c.fractionWhileAsked);
                dialog->OnPollTick();
            }
        };
        Click(CQorUpdateDialog::kCancelLink);
        // Fatal, because the loop below uses the same index in both lists.
        ASSERT_EQ(c.boxes.size(), boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(c.boxes[i], boxes[i].text);
            EXPECT_EQ(c.boxes[i] == confirm ? L"取消启用" : L"无法取消", boxes[i].caption);
            // The refusal has the same buttons and icon as the question, so its answer can be OK
            // as well. The installer rows answer IDOK and must still not be cancelled.
            EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION), boxes[i].type);
        }
        EXPECT_EQ(c.cancelled, dialog->Cancelled());
        EXPECT_EQ(c.cancelled ? 2 : 0, dialog->ResultCode());
        // The job is asked to stop as the cancel is confirmed, before the dialog even goes.
        EXPECT_EQ(c.cancelled ? 1 : 0, stops);
        whileBoxIsUp = nullptr;
        if (c.cancelled) {
            // down=3 stands for a confirmed cancel. The job is still running and has no exit code
            // to report, and errmsg is -1 printed as an unsigned 32-bit number.
            EXPECT_EQ(L"down=3&function=5&autodown=0&errmsg=4294967295", Close());
        }
        Job().End(0);
        dialog.reset();
    }
}

// The job succeeds while the confirmation box is up: the dialog goes on closing as a success, so
// the entry does not take back a feature that was just enabled.
TEST_F(DialogFixture, ACancelConfirmedAfterTheJobSucceededLeavesTheSuccessAlone) {
    Make();
    progress.fraction.store(0.5);
    dialog->OnPollTick();
    boxAnswer = IDOK;
    // Ends the job and lets the dialog notice it while the question is still open. The OK that
    // follows then meets a run that has already succeeded.
    whileBoxIsUp = [&] { EndJob(0); };
    Click(CQorUpdateDialog::kCancelLink);
    whileBoxIsUp = nullptr;
    ASSERT_EQ(1u, boxes.size());
    EXPECT_FALSE(dialog->Cancelled());
    EXPECT_NE(2, dialog->ResultCode());  // what the entry takes for a confirmed cancel
    EXPECT_TRUE(qortest::PumpUntil([&] { return dialog->ResultCode() == 1; }, 3000));
    EXPECT_EQ(L"down=1&function=5&autodown=0&errmsg=0", Close());
}

// A cancel in the moment the dialog closes itself after a success: a finished installer refuses it
// as it did while running, an update job's is asked and then ignored.
TEST_F(DialogFixture, ACancelWhileTheDialogClosesAfterASuccessLeavesTheSuccessAlone) {
    for (int installer : {1, 0}) {
        SCOPED_TRACE(installer ? "installer" : "update engine");
        reports.clear();
        boxes.clear();
        stops = 0;
        Mode mode;
        mode.installer = installer;
        // Past 88, so the finished installer still counts as near its end and gets the refusal,
        // while the update engine gets the question.
        progress.fraction.store(0.95);
        Make(mode);
        boxAnswer = IDOK;
        EndJob(0);
        // EndJob has made the dialog see the success, but no messages have been pumped since, so
        // the close timer cannot have fired and the click falls into the gap before the dialog
        // ends.
        Click(CQorUpdateDialog::kCancelLink);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(installer ? L"无法取消" : L"取消启用", boxes[0].caption);
        EXPECT_FALSE(dialog->Cancelled());
        EXPECT_EQ(0, stops);
        EXPECT_TRUE(qortest::PumpUntil([&] { return dialog->ResultCode() == 1; }, 3000));
        EXPECT_EQ(L"down=1&function=5&autodown=0&errmsg=0", Close());
    }
}

TEST_F(DialogFixture, TheCloseButtonExitButtonAndCloseCommandAreCancelRequests) {
    boxAnswer = IDCANCEL;
    Make();
    Click(CQorUpdateDialog::kCloseButton);
    Click(CQorUpdateDialog::kExitButton);
    ::SendMessageW(dialog->Hwnd(), WM_CLOSE, 0, 0);
    // One box for each of the three ways. The answer is Cancel each time, so the dialog stays up
    // for the next request.
    EXPECT_EQ(3u, boxes.size());
    EXPECT_FALSE(dialog->Cancelled());
}

TEST_F(DialogFixture, ClosingAFailedEnablingTakesTheCheckBoxIntoTheReport) {
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        reports.clear();
        boxes.clear();
        Make();
        EndJob(kFailure);
        // Changes the state of the item directly, which is enough because the dialog reads the box
        // when it is closed.
        if (!checked) View().FindItem(CQorUpdateDialog::kAutoRetryCheck)->SetState(ZU_STATE_CHECKED, false);
        Click(CQorUpdateDialog::kCloseButton);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(2, dialog->ResultCode());
        EXPECT_EQ(0, stops) << "the job has already ended";
        EXPECT_EQ(checked ? 1 : 0, qor::g_autoRetry);
        // The check box shows up as autodown, and the exit code 0x80000007 as the unsigned
        // 2147483655.
        const std::wstring expected =
            std::wstring(L"down=2&function=5&autodown=") + (checked ? L"1" : L"0") + L"&errmsg=2147483655";
        EXPECT_EQ(expected, Close());
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kReinstallKey, kReinstallValue);
    }
}

// Starts from an installer near its end, so the test also shows that a retry takes back the
// near-end state and not just the error panel. The window text is changed by hand first: had the
// retry set the title again, the text "kept" would be gone.
TEST_F(DialogFixture, RetryStartsTheJobAgainAndSetsUpTheRunningView) {
    Mode mode;
    mode.installer = 1;
    Make(mode);
    progress.fraction.store(0.93);
    dialog->OnPollTick();
    ASSERT_TRUE(dialog->NearEnd());
    HWND pane = dialog->WebPane().Hwnd();
    ::SetWindowTextW(dialog->Hwnd(), L"kept");
    EndJob(kFailure);
    // The failed job stays in the fixture's list with its handle open. The new thread therefore
    // has a different handle value, and comparing the two is meaningful.
    HANDLE failed = dialog->JobThread();

    Click(CQorUpdateDialog::kRetry);
    EXPECT_NE(failed, dialog->JobThread());
    EXPECT_EQ(Job().Handle(), dialog->JobThread());
    EXPECT_EQ(CQorUpdateDialog::kStillRunning, dialog->ExitCode());
    EXPECT_FALSE(dialog->NearEnd());
    EXPECT_TRUE(Shown(CQorUpdateDialog::kProgress));
    EXPECT_TRUE(Shown(CQorUpdateDialog::kCancelLink));
    EXPECT_TRUE(MessageLinks().empty());
    EXPECT_FALSE(Shown(CQorUpdateDialog::kExitButton));
    EXPECT_EQ(L"正在为您启用云安全功能，请稍候...", Message());
    // Neither the title nor the pane is made again.
    EXPECT_EQ(L"kept", WindowText());
    EXPECT_EQ(pane, dialog->WebPane().Hwnd());

    // The new run is followed: it succeeds and the dialog closes.
    EndJob(0);
    EXPECT_EQ(0, dialog->ExitCode());
    EXPECT_TRUE(qortest::PumpUntil([&] { return dialog->ResultCode() == 1; }, 3000));
}

TEST_F(DialogFixture, ARetryThatCannotStartAJobShowsTheFailureAgain) {
    restartFails = true;
    Make();
    EndJob(kFailure);
    // The click puts up the running view even though no job was started. It is the next tick that
    // brings the failure back, with the first job's exit code.
    Click(CQorUpdateDialog::kRetry);
    EXPECT_TRUE(Shown(CQorUpdateDialog::kProgress));
    dialog->OnPollTick();
    EXPECT_EQ(kFailure, dialog->ExitCode());
    EXPECT_EQ(kErrorLinks, MessageLinks());
}

TEST_F(DialogFixture, TheLinksOpenTheLearnMoreAndFeedbackPages) {
    // Anything but a web page stays closed: the shell would start a program named there.
    for (const wchar_t* notAPage : {L"", L"C:\\Windows\\notepad.exe", L"file:///C:/Windows/notepad.exe"}) {
        Mode mode;
        mode.learnMore = notAPage;
        Make(mode);
        // The link is not shown for these addresses, but the click is delivered all the same, so
        // this tests the handler's own check and not just the hiding.
        Click(CQorUpdateDialog::kLearnMore);
        EXPECT_TRUE(opened.empty()) << std::string(mode.learnMore.begin(), mode.learnMore.end());
        dialog.reset();
    }

    Mode mode;
    // The scheme is recognised whatever its case, and the address is passed on as it was written,
    // without being changed to lower case.
    mode.learnMore = L"HTTPS://127.0.0.1/learn";
    Make(mode);
    Click(CQorUpdateDialog::kLearnMore);
    EndJob(kFailure);
    Click(CQorUpdateDialog::kFeedback);
    EXPECT_EQ(
        (std::vector<std::wstring>{L"HTTPS://127.0.0.1/learn", L"http://127.0.0.1/feedback/write.php?id=34"}),
        opened);
}

// A thread timer's callback runs inside whatever loop dispatches its message: here the dialog's.
std::function<void()>* g_onThreadTimer = nullptr;
void CALLBACK OnThreadTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // The pointer is cleared before the function runs, so another timer message cannot start it a
    // second time, even if the function itself dispatches messages.
    if (auto* run = std::exchange(g_onThreadTimer, nullptr)) (*run)();
}

// The whole dialog in its modal loop, with the system browser in its pane.
TEST_F(DialogFixture, RunModalEndsWith1AfterASuccessAnd2AfterAConfirmedCancel) {
    struct Case {
        const char* name;
        bool cancel;
        int result;
        std::wstring report;
    } cases[] = {
        {"success", false, 1, L"down=1&function=5&autodown=0&errmsg=0"},
        {"cancelled", true, 2, L"down=3&function=5&autodown=0&errmsg=4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        jobs.push_back(std::make_unique<FakeJob>());
        dialog = std::make_unique<CQorUpdateDialog>(&progress, Job().Handle());
        // Make is not used here because it blocks the browser. An empty learn-more address and a
        // blank page keep the run off the network.
        dialog->SetMode(1, kName, L"", L"about:blank", 5, 0);
        CQorUpdateDialog::Services services;
        services.sendReport = [this](const wchar_t* name, const wchar_t* text) {
            reports.emplace_back(name, text);
        };
        services.messageBox = [](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; };
        dialog->SetServices(std::move(services));
        FakeJob& job = Job();
        // Once the loop runs: end the job, or ask to close the window.
        HWND frame = nullptr;
        // The window does not exist until RunModal has created it, so its handle is read inside
        // the callback.
        std::function<void()> onTimer = [&] {
            frame = dialog->Hwnd();
            // The close is posted and not sent, so the callback returns first and the modal loop
            // itself handles the request and its question.
            if (c.cancel)
                ::PostMessageW(frame, WM_CLOSE, 0, 0);
            else
                job.End(0);
        };
        g_onThreadTimer = &onTimer;
        // Without a window the system picks the timer's id and ignores the one passed in, so the
        // returned id is kept for ending the timer.
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, &OnThreadTimer);
        EXPECT_EQ(c.result, dialog->RunModal(nullptr));
        ::KillTimer(nullptr, timer);
        // Cleared in case the timer did not fire, because the function it points to is local to
        // this round of the loop.
        g_onThreadTimer = nullptr;
        // A handle here shows that the callback ran inside the loop. The check after it shows that
        // RunModal destroyed the window before returning.
        EXPECT_TRUE(frame);
        EXPECT_FALSE(::IsWindow(frame));
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(c.report, reports[0].second);
        // In the cancelled case the job is still waiting and ends here. After the success this
        // does nothing.
        job.End(0);
        dialog.reset();
    }
}

// The stored request to enable a feature again at the next upgrade.
struct ReinstallFixture : DialogFixture {
    // Cleared before each test as well as after it, so that a value left by an earlier run that
    // was broken off cannot affect the result.
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kReinstallKey, kReinstallValue); }
    static void Store(DWORD id) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kReinstallKey, kReinstallValue, REG_DWORD, &id, sizeof(id));
    }
    // The stored feature id, or -1 for none.
    static long Stored() {
        DWORD value = 0, size = sizeof(value);
        // Asks for a DWORD and nothing else, so a value of another type counts as none, just like
        // an absent one.
        if (::RegGetValueW(HKEY_CURRENT_USER, kReinstallKey, kReinstallValue, RRF_RT_REG_DWORD, nullptr,
                           &value, &size) != ERROR_SUCCESS)
            return -1;
        return static_cast<long>(value);
    }
};

TEST_F(ReinstallFixture, AFailedEnablingClosedWithTheBoxCheckedStoresTheFeature) {
    Make();
    EndJob(kFailure);
    Click(CQorUpdateDialog::kCloseButton);
    Close();
    EXPECT_EQ(5, Stored());
}

// A request is stored when an enabling has failed and the box is still checked at the close. Each
// row breaks one of these conditions.
TEST_F(ReinstallFixture, NothingIsStoredUncheckedCancelledOrUpgrading) {
    struct Case {
        const char* name;
        int enable;
        bool fail, uncheck;
    } cases[] = {
        {"unchecked", 1, true, true},
        {"cancelled while running", 1, false, false},
        {"upgrade failure", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        Mode mode;
        mode.enable = c.enable;
        Make(mode);
        // Needed by the row that cancels a running job, where the close button asks first. The two
        // failures are closed without a question.
        boxAnswer = IDOK;
        if (c.fail) EndJob(kFailure);
        if (c.uncheck) View().FindItem(CQorUpdateDialog::kAutoRetryCheck)->SetState(ZU_STATE_CHECKED, false);
        Click(CQorUpdateDialog::kCloseButton);
        Close();
        EXPECT_EQ(-1, Stored());
    }
}

// A success removes the request just when the run was enabling the very feature that is stored.
// Another feature's request stays, and so does the same id when the run was an upgrade.
TEST_F(ReinstallFixture, ASuccessClearsTheRequestForItsOwnFeatureOnly) {
    struct Case {
        const char* name;
        int enable;
        DWORD stored;
        long after;
    } cases[] = {
        {"same feature", 1, 5, -1},
        {"another feature", 1, 9, 9},
        {"upgrade run", 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // Stored before the dialog is made, as a request left by an earlier run would be.
        Store(c.stored);
        Mode mode;
        mode.enable = c.enable;
        Make(mode);
        EndJob(0);
        Close();
        EXPECT_EQ(c.after, Stored());
        // Two of the rows leave their value in place, so it is removed before the next one.
        Clear();
    }
}

}  // namespace

}  // namespace qortest
