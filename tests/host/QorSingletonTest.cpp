// The process-wide host wrapper, in a folder of its own with the stand-in "qorcore.dll" beside
// this exe. Its fixture is written before anything touches the wrapper: the load is slow, so that
// racing threads really meet inside it, and the probe takes 3 s.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/HostProbe.h"
#include "host/QorFunctionTable.h"
#include "platform/ModulePath.h"
#include "tests/standins/StandinFolder.h"

namespace qortest {

namespace {

using qor::QorFunctionTable;
using ::testing::ElementsAre;
using ::testing::SizeIs;

std::wstring Beside(const wchar_t* name) { return qor::GetProgramFolder() + name; }

std::vector<std::wstring> Calls(const std::wstring& prefix) {
    std::vector<std::wstring> out;
    for (const auto& line : qortest::ReadUtf8Lines(Beside(L"qorstandin.log")))
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

class SlowHostFixture : public ::testing::Environment {
public:
    void SetUp() override {
        ::DeleteFileW(Beside(L"qorstandin.log").c_str());
        ASSERT_TRUE(qortest::WriteUtf8File(Beside(L"qorstandin.ini"),
                                           L"[qorcore]\nsupported=6,7,8\ninitdelay=500\nprobedelay=3000\n",
                                           true));
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SlowHostFixture);

TEST(QorFunctionTableInstance, RacingThreadsShareOneLoadAndSeeItFinished) {
    constexpr int kThreads = 4;
    std::atomic<int> waiting{kThreads};
    std::vector<QorFunctionTable*> seen(kThreads, nullptr);
    std::vector<qor::IQorFunctionTable*> interfaces(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            QorFunctionTable& table = QorFunctionTable::Instance(12, 34);
            seen[i] = &table;
            interfaces[i] = table.Get();  // never half made: loaded before anyone gets it
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_NE(interfaces[i], nullptr);
    }
    EXPECT_THAT(Calls(L"qorcore load"), SizeIs(1));
    EXPECT_THAT(Calls(L"qorcore QorGetClassObject"), SizeIs(1));
    EXPECT_THAT(Calls(L"qorcore InitializeInstance"), ElementsAre(L"qorcore InitializeInstance 12 34"));
    EXPECT_THAT(Calls(L"qorcore Initialize "), SizeIs(0));
}

TEST(QorFunctionTableInstance, SlowProbeIsGivenAtMostItsWaitAndLoadsNothingTwice) {
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(qor::RunHostProbe(12, 34, qor::kHostProbeWaitMs));
    DWORD waited = ::GetTickCount() - start;
    EXPECT_GE(waited, qor::kHostProbeWaitMs - 100);
    EXPECT_LT(waited, 2900u);  // well before the probe itself ends
    // The end of the run looks at this, so as not to tear the host down under the probe.
    EXPECT_TRUE(qor::HostProbeRunning());
    // The run goes on with the same wrapper while the probe is still inside the host.
    EXPECT_NE(QorFunctionTable::Instance(0, 0).Get(), nullptr);
    EXPECT_THAT(Calls(L"qorcore Probe"), ElementsAre(L"qorcore Probe 1"));

    for (int i = 0; i < 100 && qor::HostProbeRunning(); ++i) ::Sleep(50);
    EXPECT_FALSE(qor::HostProbeRunning());
    EXPECT_THAT(Calls(L"qorcore Probe"), ElementsAre(L"qorcore Probe 1", L"qorcore Probe done"));
    EXPECT_THAT(Calls(L"qorcore QorGetClassObject"), SizeIs(1));
}

TEST(QorFunctionTableInstance, QuickProbeFinishesWithinItsWait) {
    // Function 8 is asked for on every probe; only the wait differs.
    EXPECT_TRUE(qor::RunHostProbe(12, 34, 10000));
    EXPECT_FALSE(qor::HostProbeRunning());
    EXPECT_THAT(Calls(L"qorcore Probe 1"), SizeIs(2));
}

}  // namespace

}  // namespace qortest
