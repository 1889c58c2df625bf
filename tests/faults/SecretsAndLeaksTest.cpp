// The proxy's user and password never reach a log, whatever the transfers do; and a process
// that runs the update job over and over keeps its handle and memory counts flat.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include "platform/MemberRegistry.h"
#include "platform/UniqueHandle.h"
#include "tests/faults/FaultSupport.h"
#include "transfer/ProxySettings.h"

namespace qortest {

namespace {

// Proxy settings of an instance number of their own, removed again afterwards.
constexpr int kInstance = 731;
const std::wstring kKey = qor::MemberInstanceKey(kInstance);

void SetValue(HKEY key, const wchar_t* name, DWORD value) {
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
void SetValue(HKEY key, const wchar_t* name, const std::wstring& value) {
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void UseAuthenticatingProxy(const std::string& password) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    SetValue(key, L"Proxy Mode", 2);
    SetValue(key, L"Proxy Host", L"127.0.0.1");
    SetValue(key, L"Proxy Port", static_cast<DWORD>(qortest::ProxyAuthPort()));
    SetValue(key, L"Proxy Authorization", 1);
    SetValue(key, L"Proxy User", qor::FromUtf8(qortest::kProxyUser));
    SetValue(key, L"Proxy Password", qor::FromUtf8(password));
    ::RegCloseKey(key);
    qor::SetProxyInstance(kInstance);
}

void ForgetProxy() {
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey.c_str());
    qor::SetProxyInstance(0);
}

struct Counts {
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
};
Counts ProcessCounts() {
    Counts c;
    ::GetProcessHandleCount(::GetCurrentProcess(), &c.handles);
    if (c.handles == 0) {
        // Wine may not count them: probe the handle table instead (handles are multiples of 4).
        for (ULONG_PTR value = 4; value < 0x20000; value += 4) {
            DWORD flags = 0;
            if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++c.handles;
        }
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               sizeof memory))
        c.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    return c;
}

class Secrets : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        UseHealthyServer();
    }
    void TearDown() override { ForgetProxy(); }
};

}  // namespace

TEST_F(Secrets, ProxyUserAndPasswordNeverReachALog) {
    TwoVersionChannel channel(L"ns", {{L"a.bin", 50000}, {L"b.bin", 2000}});
    ASSERT_TRUE(channel.Published());
    LogTail updateLog(UpdateLogPath()), moduleLog(ModuleLogPath());

    // Through the proxy: a run that updates, one whose channel is missing (404), one cut
    // mid-file, and one with a wrong password.
    UseAuthenticatingProxy(qortest::kProxyPassword);
    channel.ResetToOld();
    const int updated = RunJob({L"ns"});
    const int missing = RunJob({L"ns-missing"});
    channel.ResetToOld();
    UseFaultServer("cut", channel.ServerName(L"a.bin"));
    const int cut = RunJob({L"ns"});
    UseHealthyServer();
    const std::string wrongPassword = std::string(qortest::kProxyPassword) + "-wrong";
    UseAuthenticatingProxy(wrongPassword);
    const int refused = RunJob({L"ns"});
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(Hex(missing), "0x80000194");
    EXPECT_EQ(Hex(cut), "0x80000012");
    EXPECT_EQ(Hex(refused), "0x80000191");  // this proxy refuses a wrong password with 401

    bool clean = true;
    for (const LogTail* log : {&updateLog, &moduleLog}) {
        const std::wstring text = log->Text();
        EXPECT_FALSE(text.empty());
        for (const std::string& secret :
             {std::string(qortest::kProxyPassword), wrongPassword, std::string(qortest::kProxyUser)}) {
            const bool found = text.find(qor::FromUtf8(secret)) != std::wstring::npos;
            EXPECT_FALSE(found) << "a proxy credential is in a log";  // not printed itself
            clean = clean && !found;
        }
    }
    RecordFault("proxy credentials kept out of the logs", clean && updated == 1, channel.Lost());
}

TEST_F(Secrets, HandleAndMemoryCountsStayFlatOver200ChannelRuns) {
    TwoVersionChannel channel(L"nleak", {{L"a.bin", 20000}, {L"b.bin", 20000}});
    ASSERT_TRUE(channel.Published());
    Counts warm;
    int failed = 0;
    const int kRuns = 200, kWarmUp = 20;
    for (int i = 0; i < kRuns; ++i) {
        // Every fifth run downloads and applies; the others find the channel up to date, and a
        // missing channel fails beside it.
        if (i % 5 == 0) channel.ResetToOld();
        const int r = RunJob({L"nleak", L"nleak-missing"});
        if (r != static_cast<int>(0x80000194)) ++failed;
        if (i + 1 == kWarmUp) warm = ProcessCounts();
    }
    const Counts end = ProcessCounts();
    std::printf("after %d runs: handles %lu -> %lu, private bytes %lu -> %lu\n", kRuns,
                static_cast<unsigned long>(warm.handles), static_cast<unsigned long>(end.handles),
                static_cast<unsigned long>(warm.privateBytes), static_cast<unsigned long>(end.privateBytes));
    EXPECT_EQ(failed, 0);
    ASSERT_GT(warm.handles, 0u);
    ASSERT_GT(warm.privateBytes, 0u);
    const bool handlesFlat = end.handles <= warm.handles + 8;
    const bool memoryFlat = end.privateBytes <= warm.privateBytes + 2 * 1024 * 1024;
    EXPECT_TRUE(handlesFlat);
    EXPECT_TRUE(memoryFlat);
    RecordFault("200 channel runs in one process", failed == 0 && handlesFlat && memoryFlat, channel.Lost());
}

}  // namespace qortest
