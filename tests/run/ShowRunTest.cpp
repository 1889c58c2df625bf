// Whole runs of qorupd.exe with the show switch, on the display: the dialog follows the job on its
// thread, closes itself after a success, shows its error panels after a failure, asks before a
// cancel, and reports its outcome to the host window; a cancelled job stops between files.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/run/ShowRun.h"

namespace {

using namespace wholerun;
using namespace showrun;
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

class ShowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kRequestKey, kRequestValue);
        SetRequest(-1);
        host_ = std::make_unique<HostWindow>(instance_);
        ASSERT_TRUE(host_->Ready());
        program_ = std::make_unique<ProgramFolder>();
        ASSERT_TRUE(program_->Ready()) << "QOR_EXE not set or not copied";
        ASSERT_TRUE(program_->AddHost(kHost));
        UseSlowServer();
    }

    void UseSlowServer() { program_->UseServer(SlowUrl()); }
    void UseServer(const std::string& url) { program_->UseServer(url); }
    // The same folder through nginx's rate-limited location.
    std::string SlowUrl() const {
        return "http://127.0.0.1:" + std::to_string(NginxPort()) + "/slow" + server_.UrlPath().substr(0, server_.UrlPath().size() - 1);
    }

    std::unique_ptr<Running> Start(const std::wstring& switches) {
        auto run = std::make_unique<Running>(*program_ / L"qorupd.exe",
                                             L"-qorinit:" + std::to_wstring(instance_) + L"&0 " + switches);
        EXPECT_TRUE(run->Started());
        return run;
    }
    std::vector<std::wstring> Reports() const { return host_->Reports(); }
    static std::wstring Down(const wchar_t* text) { return std::wstring(L"zem_3f_down\t") + text; }

    SavedValues saved_;
    ServerFolder server_;
    const int instance_ = FreshInstance();
    std::unique_ptr<HostWindow> host_;
    std::unique_ptr<ProgramFolder> program_;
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
    EXPECT_TRUE(WaitFor([&] { return Pixels(dialog, bar) != first; }, 10000)) << "the bar does not move";
    EXPECT_FALSE(Screenshot(dialog, L"running").empty());

    ASSERT_TRUE(run->Ended(30000)) << "the dialog did not close itself";
    EXPECT_EQ(0u, run->ExitCode());
    EXPECT_TRUE(::IsWindowEnabled(owner.Get()));
    EXPECT_THAT(Reports(), ElementsAre(Down(L"down=1&function=1&autodown=0&errmsg=1")));
    EXPECT_EQ(content, program_->FileText(L"abc.dat"));
    EXPECT_EQ(L"abc", RegisteredText());
}

}  // namespace
