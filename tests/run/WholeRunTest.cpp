// Whole runs of qorupd.exe against the stand-in member service and nginx: which modules an
// enabling or an upgrade walks, what it registers, the stored reinstall request and its report,
// the probe's time limit, the proxy key, and runs without either library.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/run/WholeRun.h"

namespace qortest {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Gives UTF-8 for gtest's narrow trace and failure messages. PublishModules and the upgrade test
// also build the expected "module <name>" contents with it.
std::string Narrow(const std::wstring& text) { return qor::ToUtf8(text); }

// gtest builds a new fixture object for each test, so every test gets its own server folder, and
// the registry values are put back by the destructor of saved_ even when an ASSERT ends the test
// early.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        // Both values must be saved before SetRequest(-1) below deletes the stored request. In the
        // other order the deletion would be what gets restored.
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
        // Starts from no stored request, so one left in the registry can't add a page or report to
        // a test that doesn't set its own.
        SetRequest(-1);
    }

    // A fresh program folder with the stand-ins (unless `fixture` is null) using this test's server.
    std::unique_ptr<QorupdFolder> NewProgram(const wchar_t* fixture, bool withPopUp = true) {
        auto program = std::make_unique<QorupdFolder>();
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function
        // returns the program.
        EXPECT_TRUE(program->Ready()) << "QOR_EXE not set or not copied";
        // With a null fixture neither library nor the fixture file is placed, which is how the
        // last test runs the program alone.
        if (fixture) {
            EXPECT_TRUE(program->AddHost(fixture, withPopUp));
        }
        program->UseServer(server_.Url());
        return program;
    }

    // Every module of these tests, each a channel with one file <name>.txt.
    void PublishModules(const std::vector<std::wstring>& names) {
        // The content "module <name>" is what the tests later compare the fetched file with. A
        // failing ASSERT leaves only this helper, so the calling test still goes on.
        for (const auto& name : names)
            ASSERT_TRUE(server_.Publish(name, {{name + L".txt", "module " + Narrow(name)}})) << Narrow(name);
    }

    SavedValues saved_;
    // One folder serves all cases of a test. Tests that look at requests therefore take an
    // access-log mark before each run, to leave out the earlier cases.
    ServerFolder server_;
};

// Ids 1 to 3 describe c, a (kept out of upgrades of all modules) and b; 5 describes e; no 0.
const wchar_t kUpgradeHost[] =
    L"[qorcore]\r\ncount=3\r\n"
    L"[features]\r\n"
    L"1={\"m\":\"c\",\"n\":\"C\"}\r\n"
    L"2={\"m\":\"a\",\"isrd\":1}\r\n"
    L"3={\"m\":\"b\"}\r\n"
    L"5={\"m\":\"e\"}\r\n";

// With "a;B;c" registered, -update:0 follows the host's ids: 1 gives c, 2 is skipped for its isrd,
// 3 gives b. The expected order is thus c, b and not the registered order, and the channel is the
// host's "b", although the list says "B".
TEST_F(WholeRun, UpgradeWalksTheModulesTheSwitchNamesInTheHostsOrderAndSpelling) {
    // a and e are published too, although no case expects them. Their files staying away then
    // shows that the run did not choose them, not that the server lacked them.
    PublishModules({L"a", L"b", L"c", L"e"});
    struct Case {
        const wchar_t* args;
        std::vector<std::wstring> channels;
    };
    const Case cases[] = {
        // Feature 0 has no module of its own: every registered module the host still offers.
        {L"-update:0", {L"c", L"b"}},
        // Without a value the switch names feature 1, whose module is c.
        {L"-update", {L"c"}},
        // Feature 5's module e is not registered.
        {L"-update:5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.args));
        SetRegistered(L"a;B;c");
        auto program = NewProgram(kUpgradeHost);
        const size_t mark = AccessLogMark();
        ASSERT_EQ(0u, program->Run(c.args));

        // The comparison is ordered, so walking b before c would fail.
        EXPECT_THAT(program->Channels(), ElementsAreArray(c.channels));
        for (const wchar_t* module : {L"a", L"b", L"c", L"e"}) {
            const std::wstring file = std::wstring(module) + L".txt";
            // Each published module is checked both ways: its file must be there if its channel is
            // expected, and must be missing if not.
            bool expected = false;
            for (const auto& channel : c.channels) expected = expected || channel == module;
            EXPECT_EQ(expected, program->Has(file)) << Narrow(file);
            if (expected) {
                EXPECT_EQ("module " + Narrow(module), program->FileText(file));
            }
        }
        // An upgrade leaves the list as it was, including the capital B that differs from the
        // host's spelling.
        EXPECT_EQ(L"a;B;c", RegisteredText());
        if (c.channels.empty()) {
            EXPECT_THAT(program->LogMessages(), ElementsAre(kExitLine));
            EXPECT_THAT(server_.RequestsSince(mark), IsEmpty());
        } else {
            // Stops here on an empty log, because back() on an empty vector is undefined.
            ASSERT_FALSE(program->LogMessages().empty());
            EXPECT_EQ(kExitLine, program->LogMessages().back());
        }
    }
}

const wchar_t kEnableHost[] =
    L"[qorcore]\r\n"
    L"[features]\r\n"
    L"3={\"m\":\"m3\",\"n\":\"功能三\"}\r\n";

// Each case stores a list, runs -install:3, and checks the list and the update together, since the
// module is updated only if it ends up registered.
TEST_F(WholeRun, EnablingRegistersTheFeaturesModuleUpdatesItAndLeavesItRegistered) {
    PublishModules({L"m3"});
    struct Case {
        const char* name;
        StoredValue before;
        std::wstring after;
        bool updated;
    };
    // The lookup ignores case: "a;M3" already holds m3, so nothing is appended and the old
    // spelling stays. In the last case "(type 4)" shows the registry type REG_DWORD, which is 4,
    // and not the stored number 5.
    const Case cases[] = {
        {"appended to the list", Text(L"a"), L"a;m3", true},
        {"first registered module", Absent(), L"m3", true},
        {"registered already, in other case", Text(L"a;M3"), L"a;M3", true},
        // A list that cannot be written to: the module is neither registered nor updated.
        {"list of the wrong type", Number(5), L"(type 4)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegistered(c.before);
        auto program = NewProgram(kEnableHost);
        ASSERT_EQ(0u, program->Run(L"-install:3"));

        EXPECT_EQ(c.after, RegisteredText());
        if (c.updated) {
            EXPECT_THAT(program->Channels(), ElementsAre(L"m3"));
            EXPECT_EQ("module m3", program->FileText(L"m3.txt"));
        } else {
            // A list that can't be extended still ends in exit code 0 with just the exit line, so
            // callers can't tell this case from the exit code.
            EXPECT_THAT(program->LogMessages(), ElementsAre(kExitLine));
            EXPECT_FALSE(program->Has(L"m3.txt"));
        }
    }
}

TEST_F(WholeRun, InstallerFeatureWithoutShowLogsTheJobsStartAndFetchesNothing) {
    // The installer is a plain file in the server folder, not a published channel. The feature's
    // "iu" entry names it by URL, followed by its switch.
    ASSERT_TRUE(qortest::WriteFileBytes(server_.Path() + L"\\setup.exe", "MZ not really an installer"));
    const std::wstring fixture = L"[qorcore]\r\n[features]\r\n7={\"m\":\"m7\",\"n\":\"安装包\",\"iu\":\"" +
                                 qor::FromUtf8(server_.Url()) + L"/setup.exe /S\"}\r\n";
    SetRegistered(L"a");
    auto program = NewProgram(fixture.c_str());
    const size_t mark = AccessLogMark();
    ASSERT_EQ(0u, program->Run(L"-install:7"));

    const std::vector<std::wstring> log = program->LogMessages();
    const wchar_t* const starts[] = {L"升级模块路径：", L"升级模块文件版本：", L"命令行：",
                                     L"升级当前目录："};
    // Must be an ASSERT, since the lines below index the log up to 5.
    ASSERT_EQ(6u, log.size()) << Narrow(log.empty() ? L"" : log.back());
    // Only the beginnings are compared, because the rest of these lines depends on the folder and
    // the exe of the run. A find result of 0 means the line starts with that text.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(0u, log[i].find(starts[i])) << Narrow(log[i]);
    // For an installer feature the channel line carries the feature number 7, not the module name
    // m7.
    EXPECT_EQ(std::wstring(kChannelLine) + L"7", log[4]);
    EXPECT_EQ(kExitLine, log[5]);
    EXPECT_THAT(server_.RequestsSince(mark), IsEmpty());
    EXPECT_FALSE(program->Has(L"zemapp"));
    // An installer feature is not a module: nothing is registered for it.
    EXPECT_EQ(L"a", RegisteredText());
}

// Feature 4 describes module d, the one registered module, so request 4 is matched by the upgrade
// of d. The page is shown only after a job with result 0, and the request is deleted only when the
// page returns an answer; otherwise it stays for a later run.
TEST_F(WholeRun, StoredReinstallRequestIsOfferedAfterAnUnattendedUpgradeAndReported) {
    PublishModules({L"d"});
    struct Case {
        const char* name;
        long long request;      // stored before the run; -1 none
        const wchar_t* choice;  // the pop-up component's answer
        bool popUp;             // qor.dll beside the program
        bool serverUp;          // the channel can be fetched
        bool listedTwice;       // the host describes module d under two ids
        const wchar_t* report;  // the report the host receives, null for none
        long long requestAfter;
        size_t pages;
    };
    // In the reports, choice 3 becomes pop=1, choice 0 becomes pop=0, and a page that was not
    // shown or not asked for gives pop=-1. down is 1 when errmsg is 0 and 2 when the job failed.
    // The failed job's number is 0x80000000 + 404 = 2147483648 + 404 = 2147484052.
    const Case cases[] = {
        {"accepted", 4, L"3", true, true, false, L"zem_3f_autodown\tdown=1&function=4&pop=1&errmsg=0", -1, 1},
        {"declined", 4, L"0", true, true, false, L"zem_3f_autodown\tdown=1&function=4&pop=0&errmsg=0", -1, 1},
        {"page not shown", 4, L"-1", true, true, false, L"zem_3f_autodown\tdown=1&function=4&pop=-1&errmsg=0",
         4, 1},
        {"no pop-up component", 4, L"3", false, true, false,
         L"zem_3f_autodown\tdown=1&function=4&pop=-1&errmsg=0", 4, 0},
        // The index answers 404: 0x80000194 as an unsigned number.
        {"job failed", 4, L"3", true, false, false,
         L"zem_3f_autodown\tdown=2&function=4&pop=-1&errmsg=2147484052", 4, 0},
        {"requested module not updated", 2, L"3", true, true, false,
         L"zem_3f_autodown\tdown=1&function=2&pop=-1&errmsg=0", 2, 0},
        {"no request stored", -1, L"3", true, true, false, nullptr, -1, 0},
        // One request is one question, however often the module appears in the list.
        {"module listed twice", 4, L"3", true, true, true,
         L"zem_3f_autodown\tdown=1&function=4&pop=1&errmsg=0", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When d is listed twice, id 3 describes it as well as id 4. Otherwise id 3 names x3,
        // which is not registered and so is not walked. Request 2 names x2 for the same reason:
        // its module takes no part in the upgrade.
        const std::wstring fixture = std::wstring(L"[qorcore]\r\ncount=4\r\n[features]\r\n") +
                                     L"1={\"m\":\"x1\"}\r\n2={\"m\":\"x2\"}\r\n" +
                                     (c.listedTwice ? L"3={\"m\":\"d\"}\r\n" : L"3={\"m\":\"x3\"}\r\n") +
                                     L"4={\"m\":\"d\",\"n\":\"文件粉碎\"}\r\n[qor]\r\nchoice=" + c.choice +
                                     L"\r\n";
        SetRegistered(L"d");
        SetRequest(c.request);
        auto program = NewProgram(fixture.c_str(), c.popUp);
        // Names a path below the server folder where nothing is published, so nginx itself still
        // answers, but with 404.
        if (!c.serverUp) program->UseServer(server_.Url() + "/nothing-here");
        ASSERT_TRUE(program->PlaceFile(L"d.txt", "module d"));  // up to date: the job's result is 0

        const int instance = FreshInstance();
        // The window has to exist before the run starts and carry the same instance number as
        // -qorinit, or the report would find no receiver.
        HostWindow host(instance);
        ASSERT_TRUE(host.Ready());
        ASSERT_EQ(0u, program->Run(L"-update:0 -qorinit:" + std::to_wstring(instance) + L"&5"));

        // d is expected once even when the server has no channel, because the channel line is
        // logged before the fetch fails. Listed twice, d is walked twice, yet there is still one
        // page and one report.
        const std::vector<std::wstring> channels =
            c.listedTwice ? std::vector<std::wstring>{L"d", L"d"} : std::vector<std::wstring>{L"d"};
        EXPECT_EQ(channels, program->Channels());
        if (c.report) {
            EXPECT_THAT(host.Reports(), ElementsAre(c.report));
        } else {
            EXPECT_THAT(host.Reports(), IsEmpty());
        }
        EXPECT_EQ(c.requestAfter, StoredRequest());
        const std::vector<std::wstring> pages = program->Calls(L"qor ShowPage");
        // Stops on a wrong count. The page's text is checked only when there is one, as some cases
        // expect none.
        ASSERT_EQ(c.pages, pages.size());
        if (!pages.empty()) {
            EXPECT_EQ(L"qor ShowPage 0 retry_inst3th_pp.html?id=4&name=文件粉碎 -1", pages[0]);
        }
    }
}

// Only a 4-byte REG_DWORD is a request. A text "4" (whose bytes would read as 52) or a value of
// another size or type is not ours to answer: no page, no report, and the value stays as it is.
TEST_F(WholeRun, AStoredRequestThatIsNoFourByteNumberIsLeftAlone) {
    PublishModules({L"d"});
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte.
    const std::string four("\x04\x00\x00\x00", 4);
    const struct {
        const char* name;
        StoredValue stored;
    } cases[] = {
        {"text", Text(L"4")},
        {"one byte", {true, REG_DWORD, four.substr(0, 1)}},
        {"three bytes", {true, REG_DWORD, four.substr(0, 3)}},
        {"binary", {true, REG_BINARY, four}},
    };
    // Id 52 describes d as well, so a run that took the text "4" for a number would find a
    // matching module and show a page. As UTF-16 with its terminator that text is the four bytes
    // 34 00 00 00, which pass a size check and read as 0x34 = 52, so the type has to be checked
    // too.
    const wchar_t fixture[] =
        L"[qorcore]\r\ncount=4\r\n[features]\r\n1={\"m\":\"x1\"}\r\n2={\"m\":\"x2\"}\r\n3={\"m\":\"x3\"}\r\n"
        L"4={\"m\":\"d\",\"n\":\"D\"}\r\n52={\"m\":\"d\",\"n\":\"D\"}\r\n"
        L"[qor]\r\nchoice=3\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegistered(L"d");
        // Written directly, since SetRequest can store only a proper four-byte number.
        WriteValue(kReinstallKey, kReinstallValue, c.stored);
        auto program = NewProgram(fixture);
        ASSERT_TRUE(program->PlaceFile(L"d.txt", "module d"));
        const int instance = FreshInstance();
        HostWindow host(instance);
        ASSERT_TRUE(host.Ready());
        ASSERT_EQ(0u, program->Run(L"-update:0 -qorinit:" + std::to_wstring(instance) + L"&5"));

        EXPECT_THAT(program->Channels(), ElementsAre(L"d"));
        EXPECT_THAT(host.Reports(), IsEmpty());
        EXPECT_THAT(program->Calls(L"qor ShowPage"), IsEmpty());
        // Compares the raw type and bytes. StoredRequest ignores the type and gives -1 for any
        // other size, so it could not show that the value is unchanged.
        const StoredValue after = ReadValue(kReinstallKey, kReinstallValue);
        EXPECT_TRUE(after.present);
        EXPECT_EQ(c.stored.type, after.type);
        EXPECT_EQ(c.stored.bytes, after.bytes);
    }
}

// The order of the host's recorded calls shows what the run waited for, and the elapsed time shows
// that it waited at all. A 300 ms probe must fit within the limit and a 3000 ms probe must overrun
// it.
TEST_F(WholeRun, ProbeGetsAtMostItsTimeAndTheHostIsLoadedOnce) {
    PublishModules({L"m3"});
    enum class First { Probe, Description, Load };  // what the run's description request comes after
    struct Case {
        const char* name;
        int probeDelay;
        int initDelay;
        First before;
    };
    const Case cases[] = {
        {"probe overruns: the run goes on without it", 3000, 0, First::Description},
        {"quick probe: the run waits for it", 300, 0, First::Probe},
        // The probe thread is still loading the host when the wait ends: the run waits for that load
        // instead of starting one of its own.
        {"slow load on the probe thread", 0, 2500, First::Load},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegistered(L"m3");
        const std::wstring fixture = L"[qorcore]\r\nprobedelay=" + std::to_wstring(c.probeDelay) +
                                     L"\r\ninitdelay=" + std::to_wstring(c.initDelay) +
                                     L"\r\n[features]\r\n3={\"m\":\"m3\"}\r\n";
        auto program = NewProgram(fixture.c_str());
        // Taken after the folder is set up, so copying the files does not count towards the lower
        // bounds below.
        const ULONGLONG start = ::GetTickCount64();
        ASSERT_EQ(0u, program->Run(L"-install:3"));
        const ULONGLONG elapsed = ::GetTickCount64() - start;

        const std::vector<std::wstring> calls = program->Calls(L"qorcore");
        // A second load line would mean that the run loaded the host itself while the probe thread
        // was still doing so.
        EXPECT_EQ(1u, program->Calls(L"qorcore load").size());
        // Both numbers are 0 because this run is started without -qorinit.
        const size_t initialized = IndexOf(calls, L"qorcore InitializeInstance 0 0");
        const size_t probe = IndexOf(calls, L"qorcore Probe 1");
        const size_t probeDone = IndexOf(calls, L"qorcore Probe done");
        const size_t description = IndexOf(calls, L"qorcore GetModuleInfo 3");
        // IndexOf returns calls.size() for a missing line, so these two checks prove the lines
        // exist. Comparisons with description then also fail if the line that should come earlier
        // is missing.
        ASSERT_LT(probe, calls.size());
        ASSERT_LT(description, calls.size());
        EXPECT_LT(initialized, description);
        switch (c.before) {
            case First::Probe:
                EXPECT_LT(probeDone, description);
                break;
            // Also holds when the probe never finished before the program ended, since its index
            // is then calls.size().
            case First::Description:
                EXPECT_GT(probeDone, description)
                    << "the description was asked for only after the probe ended";
                EXPECT_GE(elapsed, 1400u) << "the run did not give the probe its time";
                break;
            case First::Load:
                // The bound is 100 ms below the 2500 ms load delay, which leaves room for the
                // coarse steps of the tick count.
                EXPECT_GE(elapsed, 2400u) << "the run did not wait for the load";
                break;
        }
        EXPECT_EQ("module m3", program->FileText(L"m3.txt"));
        ASSERT_FALSE(program->LogMessages().empty());
        EXPECT_EQ(kExitLine, program->LogMessages().back());
    }
}

// Member-service settings of one instance number, removed again at the end.
class InstanceKey {
public:
    // key_ stays null when the key can't be created, which is why the destructor tests it before
    // closing.
    explicit InstanceKey(int instance) : path_(qor::MemberInstanceKey(instance)) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                          nullptr);
    }
    // Deletes the whole key with whatever values it holds, not just those set here, so the
    // instance number must be one that nothing else uses.
    ~InstanceKey() {
        if (key_) ::RegCloseKey(key_);
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    }
    // A copy would close the same handle and delete the same key a second time.
    InstanceKey(const InstanceKey&) = delete;
    InstanceKey& operator=(const InstanceKey&) = delete;
    void Set(const wchar_t* name, DWORD n) {
        ::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    }
    // The size is in bytes and includes the terminating null, as REG_SZ data requires.
    void Set(const wchar_t* name, const std::wstring& text) {
        ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

// -update without a value updates feature 1, module c, and the access log tells which way the
// transfer went.
TEST_F(WholeRun, TransfersUseTheProxySettingsOfTheFirstInstanceNumber) {
    PublishModules({L"c"});
    const int first = FreshInstance();
    // FreshInstance gives 7000 to 7999, so this is 8000 to 8999 and can't meet the first number of
    // another test process.
    const int second = first + 1000;
    InstanceKey proxied(first);
    proxied.Set(L"Proxy Mode", 2);
    proxied.Set(L"Proxy Host", L"127.0.0.1");
    proxied.Set(L"Proxy Port", static_cast<DWORD>(ProxyPort()));
    // The second number's settings lead nowhere, so using them would fail the run.
    InstanceKey wrong(second);
    wrong.Set(L"Proxy Mode", 2);
    wrong.Set(L"Proxy Host", L"127.0.0.1");
    wrong.Set(L"Proxy Port", static_cast<DWORD>(ClosedPort()));

    SetRegistered(L"c");
    auto program = NewProgram(kUpgradeHost);
    const size_t mark = AccessLogMark();
    ASSERT_EQ(0u,
              program->Run(L"-update -qorinit:" + std::to_wstring(first) + L"&" + std::to_wstring(second)));

    EXPECT_EQ("module c", program->FileText(L"c.txt"));
    const std::vector<std::string> requests = server_.RequestsSince(mark);
    // Without this check an empty list would pass the loop below without testing anything.
    ASSERT_FALSE(requests.empty());
    for (const auto& line : requests) EXPECT_NE(std::string::npos, line.find("tinyproxy")) << line;
    // The host is still given both numbers in command-line order; only the choice of proxy is
    // limited to the first.
    EXPECT_THAT(program->Calls(L"qorcore InitializeInstance"),
                ElementsAre(L"qorcore InitializeInstance " + std::to_wstring(first) + L" " +
                            std::to_wstring(second)));
}

// Without a host nothing describes a feature, so no module is chosen for any of the three
// switches. The modules are published all the same, so the missing requests can't be put down to
// the server.
TEST_F(WholeRun, WithNeitherLibraryARunCompletesAndLeavesTheRequestStored) {
    PublishModules({L"a", L"c"});
    for (const wchar_t* args : {L"-update:0", L"-update", L"-install:3"}) {
        SCOPED_TRACE(Narrow(args));
        SetRegistered(L"a;B;c");
        // Stored anew for each case, so every switch is shown to keep the request by itself.
        SetRequest(4);
        auto program = NewProgram(nullptr);
        const int instance = FreshInstance();
        HostWindow host(instance);
        ASSERT_TRUE(host.Ready());
        const size_t mark = AccessLogMark();
        ASSERT_EQ(0u, program->Run(std::wstring(args) + L" -qorinit:" + std::to_wstring(instance) + L"&0"));

        EXPECT_THAT(program->LogMessages(), ElementsAre(kExitLine));
        EXPECT_THAT(server_.RequestsSince(mark), IsEmpty());
        EXPECT_THAT(host.Reports(), IsEmpty());
        EXPECT_EQ(4, StoredRequest());
        EXPECT_EQ(L"a;B;c", RegisteredText());
    }
}

}  // namespace

}  // namespace qortest
