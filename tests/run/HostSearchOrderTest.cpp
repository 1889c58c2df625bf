// "qorcore.dll" missing from the program's folder but found through the system's search order.
// Runs in its own process: the process-wide host wrapper is loaded once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/QorFunctionTable.h"
#include "run/ModuleRecords.h"
#include "tests/standins/StandinFolder.h"

namespace qortest {

namespace {

TEST(SearchOrder, HostFoundOnThePathIsUsed) {
    // Static, so it outlives the process-wide wrapper that loads from it and is removed after it.
    static qortest::StandinFolder elsewhere({L"qorcore.dll"});
    elsewhere.SetFixture(L"[qorcore]\ncount=1\n[features]\n1={\"m\":\"onpath\",\"n\":\"found\"}\n");
    wchar_t path[32768];
    DWORD n = ::GetEnvironmentVariableW(L"PATH", path, 32768);
    ASSERT_TRUE(
        ::SetEnvironmentVariableW(L"PATH", (elsewhere.Path() + L";" + std::wstring(path, n)).c_str()));

    qor::QorFunctionTable& host = qor::QorFunctionTable::Instance(3, 4);
    ASSERT_NE(host.Get(), nullptr);
    wchar_t loaded[MAX_PATH];
    ::GetModuleFileNameW(host.Module(), loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiW(loaded, (elsewhere.Path() + L"qorcore.dll").c_str()), 0) << loaded;
    EXPECT_THAT(elsewhere.Calls(L"qorcore InitializeInstance"),
                ::testing::ElementsAre(L"qorcore InitializeInstance 3 4"));

    qor::ModuleDescription d;
    qor::GetModuleDescription(1, d);
    EXPECT_EQ(d.moduleName, L"onpath");
    EXPECT_EQ(d.featureName, L"found");
    ::SetEnvironmentVariableW(L"PATH", std::wstring(path, n).c_str());
}

}  // namespace

}  // namespace qortest
