// Whole runs of qorupd.exe with the show switch, on the display: the dialog follows the job on its
// thread, closes itself after a success, shows its error panels after a failure, asks before a
// cancel, and reports its outcome to the host window; a cancelled job stops between files.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "tests/run/ShowRun.h"
#include "tests/support/TestServers.h"

namespace qortest {

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Bytes that do not compress, so that a download of them takes its time on the slow server.
std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

// Feature 5 is module abc, 6 is module big, 27 the remote-expert feature (module rx).
const wchar_t kHost[] =
    L"[qorcore]\r\ncount=3\r\n"
    L"[features]\r\n"
    L"5={\"m\":\"abc\",\"n\":\"文件粉碎\"}\r\n"
    L"6={\"m\":\"big\",\"n\":\"大文件\"}\r\n"
    L"27={\"m\":\"rx\",\"n\":\"远程\"}\r\n";

// The host's report window, in this process, so that a test decides when a report is answered:
// `onReport` runs inside the sender's SendMessage, which waits until it returns.
class HeldReportHost {
public:
    HeldReportHost(int instance, std::function<void()> onReport) : onReport_(std::move(onReport)) {
        const std::wstring n = std::to_wstring(instance);
        className_ = n + L"\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}";
        message_ = ::RegisterWindowMessageW((n + L"\\{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}").c_str());
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &HeldReportHost::Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = className_.c_str();
        ::RegisterClassW(&wc);
        window_ = ::CreateWindowExW(0, className_.c_str(),
                                    (n + L"\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}").c_str(), WS_OVERLAPPED,
                                    0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
        if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~HeldReportHost() {
        if (window_) ::DestroyWindow(window_);
        ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
    }
    HeldReportHost(const HeldReportHost&) = delete;
    HeldReportHost& operator=(const HeldReportHost&) = delete;

    bool Ready() const { return window_ != nullptr; }
    // "name<TAB>text" per report, as the stand-in host records them.
    const std::vector<std::wstring>& Reports() const { return reports_; }

private:
    static std::wstring AtomText(WPARAM atom) {
        wchar_t text[260] = {};
        if (atom) ::GlobalGetAtomNameW(static_cast<ATOM>(atom), text, 256);
        if (atom) ::GlobalDeleteAtom(static_cast<ATOM>(atom));
        return text;
    }
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<HeldReportHost*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
        if (!self || m != self->message_) return ::DefWindowProcW(w, m, wp, lp);
        self->reports_.push_back(AtomText(wp) + L"\t" + AtomText(static_cast<WPARAM>(lp)));
        if (self->onReport_) self->onReport_();
        return 0;
    }

    std::function<void()> onReport_;
    std::wstring className_;
    UINT message_ = 0;
    HWND window_ = nullptr;
    std::vector<std::wstring> reports_;
};

class ShowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
        SetRequest(-1);
        host_ = std::make_unique<HostWindow>(instance_);
        ASSERT_TRUE(host_->Ready());
        program_ = std::make_unique<QorupdFolder>();
        ASSERT_TRUE(program_->Ready()) << "QOR_EXE not set or not copied";
        ASSERT_TRUE(program_->AddHost(kHost));
        UseSlowServer();
    }

    void UseSlowServer() { program_->UseServer(SlowUrl()); }
    void UseServer(const std::string& url) { program_->UseServer(url); }
    // The same folder through nginx's rate-limited location.
    std::string SlowUrl() const {
        return qortest::NginxSlowUrl(server_.UrlPath().substr(0, server_.UrlPath().size() - 1));
    }

    std::unique_ptr<Running> Start(const std::wstring& switches) {
        auto run = std::make_unique<Running>(*program_ / L"qorupd.exe",
                                             L"-qorinit:" + std::to_wstring(instance_) + L"&0 " + switches);
        EXPECT_TRUE(run->Started());
        return run;
    }
    std::vector<std::wstring> Reports() const { return host_->Reports(); }
    static std::wstring Down(const wchar_t* text) { return std::wstring(L"zem_3f_down\t") + text; }

    // Waits until the job has failed on the missing channel (its log says 404) and the dialog's
    // next ticks have shown the error panel.
    bool WaitJobFailed() const {
        const bool failed = PumpUntil(
            [&] { return program_->FileText(L"log\\qorupdate.log").find("404") != std::string::npos; },
            20000);
        PumpFor(500);
        return failed;
    }

    // Clicks a spot of the dialog and answers the confirmation box that comes up with `button`;
    // the box's text, or empty when none came. With a shot name the box is saved as a screenshot
    // first.
    static constexpr Spot kCloseCommand{-1, -1};
    // kCloseCommand stands for the window's close command instead of a click.
    static std::wstring CancelAndAnswer(const Running& run, HWND dialog, Spot spot, int button,
                                        const wchar_t* shot = nullptr) {
        if (spot.x < 0)
            ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        else
            ClickAt(dialog, spot.x, spot.y);
        HWND box = run.WaitWindow(L"#32770", 5000);
        if (!box) return L"";
        if (shot) {
            PumpFor(300);
            EXPECT_FALSE(Screenshot(box, shot).empty());
        }
        const std::wstring text = BoxText(box);
        PressButton(box, button);
        PumpUntil([&] { return !run.Window(L"#32770"); }, 5000);
        return text;
    }

    SavedValues saved_;
    ServerFolder server_;
    const int instance_ = FreshInstance();
    std::unique_ptr<HostWindow> host_;
    std::unique_ptr<QorupdFolder> program_;
};

TEST_F(ShowRunTest, UpgradeShowsTheDialogOverItsOwnerFollowsTheJobAndClosesItselfAfterASuccess) {
    const std::string content = Noise(700 * 1024, 1);
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc.dat", content}}));
    SetRegistered(L"abc");
    OwnerWindow owner;
    ASSERT_NE(nullptr, owner.Get());

    auto run = Start(L"-update:5 -show:" + owner.Number());
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog) << "no dialog";
    EXPECT_EQ(owner.Get(), ::GetWindow(dialog, GW_OWNER));
    EXPECT_FALSE(::IsWindowEnabled(owner.Get())) << "the owner is not disabled while the dialog is up";
    EXPECT_EQ(L"正在进行升级", WindowText(dialog));
    RECT r{};
    ::GetWindowRect(dialog, &r);
    EXPECT_EQ(490, r.right - r.left);
    EXPECT_EQ(325, r.bottom - r.top);

    const RECT bar = {10, 68, 480, 86};
    const std::vector<COLORREF> first = Pixels(dialog, bar);
    EXPECT_TRUE(PumpUntil([&] { return Pixels(dialog, bar) != first; }, 10000)) << "the bar does not move";
    EXPECT_FALSE(Screenshot(dialog, L"running").empty());

    // The bar's last pixels fill when the job has ended; the dialog goes soon after by itself.
    const RECT barEnd = {470, 72, 476, 82};
    const std::vector<COLORREF> unfilled = Pixels(dialog, barEnd);
    ASSERT_TRUE(
        PumpUntil([&] { return Pixels(dialog, barEnd) != unfilled || !::IsWindowVisible(dialog); }, 30000));
    const DWORD filled = ::GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(dialog); }, 5000))
        << "the dialog did not close itself";
    EXPECT_LT(::GetTickCount() - filled, 1000u);
    ASSERT_TRUE(run->Ended(30000));
    EXPECT_EQ(0u, run->ExitCode());
    EXPECT_TRUE(::IsWindowEnabled(owner.Get()));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=1&autodown=0&errmsg=1")));
    EXPECT_EQ(content, program_->FileText(L"abc.dat"));
    EXPECT_EQ(L"abc", RegisteredText());
}

TEST_F(ShowRunTest, AFailedUpgradeShowsItsErrorCodeAndClosingReportsTheFailure) {
    // Nothing published: the channel's index answers 404.
    SetRegistered(L"abc");
    auto run = Start(L"-update:5 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(WaitJobFailed());
    EXPECT_FALSE(Screenshot(dialog, L"failed-upgrade").empty());
    ClickAt(dialog, kCloseButton.x, kCloseButton.y);
    ASSERT_TRUE(run->Ended(10000)) << "closing after a failure asks nothing";
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=2&function=1&autodown=0&errmsg=2147484052")));
    // An upgrade keeps its modules, and stores no reinstall request.
    EXPECT_EQ(L"abc", RegisteredText());
    EXPECT_EQ(-1, StoredRequest());
}

TEST_F(ShowRunTest, AFailedEnablingKeepsItsModuleAndAsksForARetryUnlessTheBoxIsUnchecked) {
    struct Case {
        bool uncheck;
        Spot close;
        const wchar_t* report;
        long long request;
        const wchar_t* registered;
    };
    const Case cases[] = {
        {false, kCloseButton, L"down=2&function=5&autodown=1&errmsg=2147484052", 5, L"abc"},
        {true, kExitButton, L"down=2&function=5&autodown=0&errmsg=2147484052", -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uncheck ? "unchecked" : "checked");
        SetRegistered(Absent());
        SetRequest(-1);
        host_.reset();  // one host window per case
        HostWindow host(instance_);
        auto run = Start(L"-install:5 -show:0");
        HWND dialog = run->Dialog();
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(L"会员特权 - 文件粉碎", WindowText(dialog));
        ASSERT_TRUE(WaitJobFailed());
        if (!c.uncheck) {
            EXPECT_FALSE(Screenshot(dialog, L"failed-enable").empty());
        }
        if (c.uncheck) ClickAt(dialog, kCheckBox.x, kCheckBox.y);
        ClickAt(dialog, c.close.x, c.close.y);
        ASSERT_TRUE(run->Ended(10000));
        EXPECT_THAT(host.Reports(), ElementsAre(Down(c.report)));
        EXPECT_EQ(c.request, StoredRequest());
        EXPECT_EQ(c.registered, RegisteredText());
    }
}

TEST_F(ShowRunTest, RetryAfterTheServerIsFixedSucceedsAndClearsTheReinstallRequest) {
    SetRegistered(Absent());
    SetRequest(5);
    auto run = Start(L"-install:5 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_TRUE(WaitJobFailed());
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc.dat", "fixed"}}));
    ClickAt(dialog, kRetryLink.x, kRetryLink.y);
    ASSERT_TRUE(run->Ended(30000)) << "the retried job did not end the dialog";
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=5&autodown=0&errmsg=1")));
    EXPECT_EQ("fixed", program_->FileText(L"abc.dat"));
    EXPECT_EQ(L"abc", RegisteredText());
    EXPECT_EQ(-1, StoredRequest());
}

TEST_F(ShowRunTest, CancellingARunningJobAsksFirstThenStopsIt) {
    // Fetched side by side at the slow server's rate each: still running when the cancel comes.
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc1.dat", Noise(2700 * 1024, 2)},
                                         {L"abc2.dat", Noise(2700 * 1024, 3)},
                                         {L"abc3.dat", Noise(2700 * 1024, 4)}}));
    struct Case {
        const wchar_t* switches;
        Spot cancel;
        const wchar_t* report;
        const wchar_t* registered;  // after the run
    };
    const Case cases[] = {
        // A cancelled enabling takes its module off the list again; an upgrade keeps its modules.
        {L"-install:5 -show:0", kCancelLink, L"down=3&function=5&autodown=0&errmsg=4294967295", L""},
        {L"-update:5 -show:0", kCloseButton, L"down=3&function=1&autodown=0&errmsg=4294967295", L"abc"},
        {L"-install:5 -show:0", kCloseCommand, L"down=3&function=5&autodown=0&errmsg=4294967295", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qor::ToUtf8(c.switches));
        SetRegistered(c.registered[0] ? Text(L"abc") : Absent());
        host_.reset();  // one host window per case
        HostWindow host(instance_);
        for (const wchar_t* name : {L"abc1.dat", L"abc2.dat", L"abc3.dat"}) program_->PlaceFile(name, "old");
        qortest::RemoveTree(*program_ / L"update");
        auto run = Start(c.switches);
        HWND dialog = run->Dialog();
        ASSERT_NE(nullptr, dialog);
        PumpFor(800);

        // Declined: the dialog stays and the job goes on.
        EXPECT_THAT(CancelAndAnswer(*run, dialog, c.cancel, IDCANCEL, &c == cases ? L"cancel-box" : nullptr),
                    HasSubstr(L"您确定要停止启用这个功能吗？"));
        EXPECT_FALSE(run->Ended(300));
        EXPECT_TRUE(::IsWindowVisible(dialog));
        // Confirmed: the dialog goes, the job stops its transfers, and the run ends.
        EXPECT_THAT(CancelAndAnswer(*run, dialog, c.cancel, IDOK), HasSubstr(L"正在启用文件粉碎功能"));
        ASSERT_TRUE(run->Ended(30000));
        EXPECT_THAT(host.Reports(), ElementsAre(Down(c.report)));
        EXPECT_EQ(c.registered, RegisteredText());
        for (const wchar_t* name : {L"abc1.dat", L"abc2.dat", L"abc3.dat"})
            EXPECT_EQ("old", program_->FileText(name)) << qor::ToUtf8(name) << " changed after the cancel";
    }
}

TEST_F(ShowRunTest, ACancelAtAnyMomentLeavesEveryFileWholeOldOrNew) {
    std::map<std::wstring, std::string> files;
    for (int i = 0; i < 6; ++i) files[L"big" + std::to_wstring(i) + L".dat"] = Noise(600 * 1024, 10 + i);
    ASSERT_TRUE(server_.Publish(L"big", files));
    SetRegistered(L"big");
    std::mt19937 random(::GetTickCount());
    for (int round = 0; round < 4; ++round) {
        const DWORD wait = random() % 12000;
        SCOPED_TRACE("cancelled after " + std::to_string(wait) + " ms");
        for (const auto& f : files) program_->PlaceFile(f.first, "old " + qor::ToUtf8(f.first));
        qortest::RemoveTree(*program_ / L"update");
        auto run = Start(L"-update:6 -show:0");
        HWND dialog = run->Dialog();
        ASSERT_NE(nullptr, dialog);
        PumpFor(wait);
        const bool asked = !run->Ended(0) && !CancelAndAnswer(*run, dialog, kCloseButton, IDOK).empty();
        ASSERT_TRUE(run->Ended(30000));
        int replaced = 0;
        for (const auto& f : files) {
            const std::string now = program_->FileText(f.first);
            if (now == f.second) {
                ++replaced;
                continue;
            }
            EXPECT_EQ("old " + qor::ToUtf8(f.first), now) << "neither the old nor the new file";
        }
        // Applying comes after every download, so a cancel leaves all or nothing unless it came
        // while the files were being replaced.
        std::printf("round %d: cancel after %lu ms (%s), %d of 6 files replaced\n", round, wait,
                    asked ? "confirmed" : "the run had ended", replaced);
        for (const auto& m : program_->LogMessages())
            if (m.find(L"取消") != std::wstring::npos) std::printf("  %s\n", qor::ToUtf8(m).c_str());
    }
}

TEST_F(ShowRunTest, TheRemoteExpertFeatureShowsItsOwnTitleAndBanner) {
    ASSERT_TRUE(server_.Publish(L"rx", {{L"rx.dat", Noise(500 * 1024, 5)}}));
    SetRegistered(Absent());
    auto run = Start(L"-install:27 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    PumpFor(600);
    EXPECT_FALSE(Screenshot(dialog, L"remote-expert").empty());
    ASSERT_TRUE(run->Ended(30000));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=27&autodown=0&errmsg=1")));
}

TEST_F(ShowRunTest, AnInstallerFeatureFollowsItsDownloadAndStopsWithACancelBeforeInstalling) {
    // Feature 7 comes as an installer package at `address`.
    auto describe = [&](const std::string& address) {
        ASSERT_TRUE(program_->AddHost(std::wstring(kHost) + L"7={\"m\":\"\",\"n\":\"安装包\",\"iu\":\"" +
                                      qor::FromUtf8(address) + L" /S\"}\r\n"));
    };
    const std::wstring setup = L"zemapp\\7\\setup.exe";

    {
        SCOPED_TRACE("package missing");
        describe(SlowUrl() + "/missing.exe");
        auto run = Start(L"-install:7 -show:0");
        HWND dialog = run->Dialog();
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(PumpUntil(
            [&] {
                return program_->FileText(L"log\\qorupdate.log").find(qor::ToAnsi(L"失败")) !=
                       std::string::npos;
            },
            20000));
        PumpFor(500);
        EXPECT_FALSE(Screenshot(dialog, L"failed-installer").empty());
        ClickAt(dialog, kExitButton.x, kExitButton.y);
        ASSERT_TRUE(run->Ended(10000));
        // No auto-retry box in installer mode, so nothing is stored.
        EXPECT_THAT(Reports(), ElementsAre(Down(L"down=2&function=7&autodown=0&errmsg=2147500037")));
        EXPECT_EQ(-1, StoredRequest());
    }
    {
        SCOPED_TRACE("cancelled while downloading");
        host_.reset();
        HostWindow host(instance_);
        ASSERT_TRUE(qortest::WriteFileBytes(server_.Path() + L"\\setup.exe", Noise(8 * 1024 * 1024, 7)));
        describe(SlowUrl() + "/setup.exe");
        auto run = Start(L"-install:7 -show:0");
        HWND dialog = run->Dialog();
        ASSERT_NE(nullptr, dialog);
        PumpFor(1000);
        EXPECT_THAT(CancelAndAnswer(*run, dialog, kCancelLink, IDOK), HasSubstr(L"正在启用安装包功能"));
        // The run does not sit out the rest of a download the user turned down.
        ASSERT_TRUE(run->Ended(5000));
        EXPECT_EQ(0u, run->ExitCode());
        EXPECT_THAT(host.Reports(), ElementsAre(Down(L"down=3&function=7&autodown=0&errmsg=4294967295")));
        const std::string log = program_->FileText(L"log\\qorupdate.log");
        EXPECT_EQ(std::string::npos, log.find(qor::ToAnsi(L"独立安装包开始进行安装")));
        EXPECT_NE(std::string::npos, log.find(qor::ToAnsi(kExitLine)));
    }
}

// A package that never ends is cut at the [qor] maxinstaller limit (1 MiB here) as it arrives:
// zemapp never holds more, the failure shows like any other, and nothing of it is kept.
TEST_F(ShowRunTest, AnEndlessInstallerPackageIsCutAtItsLimitAndNotKept) {
    const std::string settings = program_->FileText(L"qorver.dat");
    ASSERT_TRUE(qortest::WriteFileBytes(*program_ / L"qorver.dat", settings + "maxinstaller=1\r\n"));
    const std::string address = qortest::FaultUrl("/www/chunked/setup" + server_.UrlPath() + "setup.exe");
    ASSERT_TRUE(program_->AddHost(std::wstring(kHost) + L"7={\"m\":\"\",\"n\":\"安装包\",\"iu\":\"" +
                                  qor::FromUtf8(address) + L" /S\"}\r\n"));
    const std::wstring setup = *program_ / L"zemapp\\7\\setup.exe";
    auto run = Start(L"-install:7 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    uint64_t most = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (::GetFileAttributesExW(setup.c_str(), GetFileExInfoStandard, &data))
                most = std::max<uint64_t>(
                    most, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            return program_->FileText(L"log\\qorupdate.log").find(qor::ToAnsi(L"/(独立安装包/) 失败")) !=
                   std::string::npos;
        },
        20000));
    PumpFor(500);
    ClickAt(dialog, kExitButton.x, kExitButton.y);
    ASSERT_TRUE(run->Ended(10000));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=2&function=7&autodown=0&errmsg=2147500037")));
    EXPECT_LE(most, 1024u * 1024u);
    EXPECT_FALSE(qortest::FileExists(setup)) << "the refused package was kept";
    const std::string log = program_->FileText(L"log\\qorupdate.log");
    EXPECT_NE(std::string::npos, log.find(qor::ToAnsi(L"服务器应答超过上限1048576字节，已停止接收")));
    EXPECT_EQ(std::string::npos, log.find(qor::ToAnsi(L"独立安装包开始进行安装")));
}

// A cancel confirmed while the installer's last bytes are held back: the download is cut and the
// installer never starts, though the bytes are released before the run ends. The host holds the
// dialog's closing report while they arrive, long enough for a started installer to show.
TEST_F(ShowRunTest, AnInstallerCancelledBeforeItsLastBytesArriveIsNeverStarted) {
    const std::wstring served = server_.Path() + L"\\setup.exe";
    ASSERT_TRUE(::CopyFileW(qortest::BuildPath(L"show-signed\\setup.exe").c_str(), served.c_str(), FALSE));
    const std::wstring release = served + L".release";
    const std::string address = qortest::FaultUrl("/www/hold/setup" + server_.UrlPath() + "setup.exe");
    ASSERT_TRUE(program_->AddHost(std::wstring(kHost) + L"7={\"m\":\"\",\"n\":\"安装包\",\"iu\":\"" +
                                  qor::FromUtf8(address) + L" /S\"}\r\n"));
    const std::string started = qor::ToAnsi(L"独立安装包开始进行安装");
    host_.reset();
    HeldReportHost host(instance_, [&] {
        ASSERT_TRUE(qortest::WriteFileBytes(release, "go"));
        for (int i = 0; i < 40; ++i) {
            if (program_->FileText(L"log\\qorupdate.log").find(started) != std::string::npos) break;
            ::Sleep(100);
        }
    });
    ASSERT_TRUE(host.Ready());

    auto run = Start(L"-install:7 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    // The first half has gone out; the rest waits for the release.
    const std::wstring faultLog = qortest::ServersDir() + L"\\fault.log";
    const std::string request = server_.UrlPath() + "setup.exe?rand=";
    ASSERT_TRUE(PumpUntil([&] { return qortest::ReadFileBytes(faultLog).find(request) != std::string::npos; },
                          10000));
    PumpFor(500);
    EXPECT_THAT(CancelAndAnswer(*run, dialog, kCancelLink, IDOK), HasSubstr(L"正在启用安装包功能"));
    ASSERT_TRUE(run->Ended(20000));
    EXPECT_THAT(host.Reports(), ElementsAre(Down(L"down=3&function=7&autodown=0&errmsg=4294967295")));
    EXPECT_TRUE(qortest::FileExists(release)) << "the report came before the bytes were released";

    PumpFor(1500);
    EXPECT_FALSE(program_->Has(L"zemapp\\7\\installed.txt")) << "the declined installer ran";
    // Neither a finished download nor an installation, and nothing after the run's last line.
    const std::vector<std::wstring> log = program_->LogMessages();
    for (const auto& line : log) EXPECT_EQ(std::wstring::npos, line.find(L"独立安装包")) << qor::ToUtf8(line);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(kExitLine, log.back());
}

TEST_F(ShowRunTest, AnInstallerThatIsRunningCreepsOnAndCannotBeCancelled) {
    const std::wstring signedSetup = qortest::BuildPath(L"show-signed\\setup.exe");
    ASSERT_TRUE(::CopyFileW(signedSetup.c_str(), (server_.Path() + L"\\setup.exe").c_str(), FALSE));
    const std::string address = server_.Url() + "/setup.exe";
    ASSERT_TRUE(program_->AddHost(std::wstring(kHost) + L"7={\"m\":\"\",\"n\":\"安装包\",\"iu\":\"" +
                                  qor::FromUtf8(address) + L" /S /wait=7000\"}\r\n"));
    auto run = Start(L"-install:7 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    const std::string started = qor::ToAnsi(L"独立安装包开始进行安装");
    ASSERT_TRUE(PumpUntil(
        [&] { return program_->FileText(L"log\\qorupdate.log").find(started) != std::string::npos; }, 20000))
        << "the installer did not start";

    // The download ends at 90 percent; the display climbs on by itself while the installer runs.
    const RECT percent = {200, 68, 290, 86};
    PumpFor(200);
    const std::vector<COLORREF> before = Pixels(dialog, percent);
    EXPECT_FALSE(Screenshot(dialog, L"installer-running").empty());
    EXPECT_TRUE(PumpUntil([&] { return Pixels(dialog, percent) != before; }, 2000))
        << "the percentage stands still";

    ClickAt(dialog, kCancelLink.x, kCancelLink.y);
    HWND box = run->WaitWindow(L"#32770", 5000);
    ASSERT_NE(nullptr, box) << "no box";
    PumpFor(300);
    EXPECT_FALSE(Screenshot(box, L"cannot-cancel-box").empty());
    EXPECT_EQ(L"无法取消", WindowText(box));
    EXPECT_THAT(BoxText(box), HasSubstr(L"安装包安装程序正在运行，无法取消"));
    PressButton(box, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return !run->Window(L"#32770"); }, 5000));
    EXPECT_FALSE(run->Ended(300)) << "the cannot-cancel box ended the run";

    ASSERT_TRUE(run->Ended(30000));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=7&autodown=0&errmsg=0")));
    EXPECT_TRUE(program_->Has(L"zemapp\\7\\installed.txt"));
}

// A top-level window of the process with that class, shown or not.
struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};
BOOL CALLBACK VisitWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(w, &owner);
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    if (owner != s->pid || _wcsicmp(cls, s->cls) != 0) return TRUE;
    s->found = w;
    return FALSE;
}
HWND AnyWindowOf(DWORD pid, const wchar_t* windowClass) {
    WindowSearch s{pid, windowClass, nullptr};
    ::EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The path of the common-controls library the process has loaded, or empty.
std::wstring LoadedCommonControls(DWORD pid) {
    qor::UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return L"";
    HMODULE modules[512];
    DWORD bytes = 0;
    if (!::EnumProcessModules(process.Get(), modules, sizeof modules, &bytes)) return L"";
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
        wchar_t path[MAX_PATH] = {};
        if (!::GetModuleFileNameExW(process.Get(), modules[i], path, MAX_PATH)) continue;
        const wchar_t* name = std::wcsrchr(path, L'\\');
        if (name && _wcsicmp(name + 1, L"comctl32.dll") == 0) return path;
    }
    return L"";
}

// The manifest's common controls 6 are the ones loaded, and the dialog's tooltip is there with
// its one tool: the tool record the view hands it fits that library.
TEST_F(ShowRunTest, TheDialogRunsOnCommonControls6AndHasItsTooltip) {
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc.dat", Noise(600 * 1024, 9)}}));
    SetRegistered(L"abc");
    auto run = Start(L"-update:5 -show:0");
    HWND dialog = run->Dialog();
    ASSERT_NE(nullptr, dialog);
    HWND tooltip = AnyWindowOf(run->Pid(), TOOLTIPS_CLASSW);
    ASSERT_NE(nullptr, tooltip) << "no tooltip window";
    EXPECT_EQ(1, ::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    std::wstring controls = LoadedCommonControls(run->Pid());
    for (auto& c : controls) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_NE(std::wstring::npos, controls.find(L"common-controls_6595b64144ccf1df_6."))
        << qor::ToUtf8(controls);
    ASSERT_TRUE(run->Ended(30000));
}

TEST_F(ShowRunTest, AnOwnerHandleThatNamesNoWindowStillGetsADialog) {
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc.dat", Noise(600 * 1024, 8)}}));
    SetRegistered(L"abc");
    auto run = Start(L"-update:5 -show:590");
    EXPECT_NE(nullptr, run->Dialog());
    ASSERT_TRUE(run->Ended(30000));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=1&autodown=0&errmsg=1")));
}

TEST_F(ShowRunTest, NothingToUpdateShowsNoDialog) {
    // Feature 5's module abc is not registered.
    SetRegistered(L"other");
    auto run = Start(L"-update:5 -show:0");
    bool shown = false;
    EXPECT_TRUE(PumpUntil(
        [&] {
            shown = shown || run->Window(L"ZuDialogFrame");
            return run->Ended(0);
        },
        15000));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShowRunTest, ASuccessfulEnablingClearsOnlyItsOwnReinstallRequest) {
    ASSERT_TRUE(server_.Publish(L"abc", {{L"abc.dat", "new"}}));
    struct Case {
        long long before, after;
    };
    for (const Case& c : {Case{5, -1}, Case{9, 9}}) {
        SCOPED_TRACE(c.before);
        host_.reset();
        HostWindow host(instance_);
        SetRequest(c.before);
        program_->PlaceFile(L"abc.dat", "old");
        auto run = Start(L"-install:5 -show:0");
        ASSERT_TRUE(run->Ended(30000));
        EXPECT_THAT(host.Reports(), ElementsAre(Down(L"down=1&function=5&autodown=0&errmsg=1")));
        EXPECT_EQ(c.after, StoredRequest());
    }
}

}  // namespace

}  // namespace qortest
