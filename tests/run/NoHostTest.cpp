// A run in a folder without either member-service library: everything answers "empty".
// Runs in its own process: the process-wide host wrapper is loaded once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/QorFunctionTable.h"
#include "host/QorPopUI.h"
#include "run/ModuleRecords.h"

namespace qortest {

namespace {

TEST(NoComponents, DescriptionsFilterAndPopUpAllComeBackEmpty) {
    qor::QorFunctionTable& host = qor::QorFunctionTable::Instance(0, 0);
    EXPECT_EQ(host.Get(), nullptr);
    std::wstring text = L"stale";
    EXPECT_EQ(host.GetModuleInfo(1, text), E_NOINTERFACE);
    host.RunProbe();  // does nothing, and does not fail

    qor::ModuleDescription d;
    qor::GetModuleDescription(5, d);
    EXPECT_TRUE(d.moduleName.empty() && d.featureName.empty() && d.installerPackage.empty() &&
                d.learnMoreUrl.empty() && d.paneUrl.empty());

    qor::ModuleList list{L"a", L"b"};
    qor::FilterModulesByHost(list);
    EXPECT_THAT(list, ::testing::IsEmpty());

    qor::QorPopUI pop;
    EXPECT_FALSE(pop.Load(0, 0));
    EXPECT_EQ(pop.ShowPage(L"retry_inst3th_pp.html?id=1&name=x"), -1);
    // Still the same empty wrapper: a failed load is not retried.
    EXPECT_EQ(&qor::QorFunctionTable::Instance(0, 0), &host);
}

}  // namespace

}  // namespace qortest
