// The end of a run: an enabling cancelled in the dialog takes its modules off the registered list
// unless the user asked for a retry at the next upgrade.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/RunModes.h"
#include "tests/run/WholeRun.h"

namespace qortest {

namespace {

TEST(EndOfRun, OnlyACancelledEnablingWithoutAutoRetryUnregistersItsModules) {
    SavedValues saved;
    saved.Save(kQorKey, kModuleListValue);
    struct Case {
        const char* name;
        bool cancelled;
        bool enabling;
        int autoRetry;
        std::vector<std::wstring> modules;
        const wchar_t* after;
    };
    const Case cases[] = {
        {"cancelled enabling", true, true, 0, {L"m3"}, L"a;b"},
        {"every module of the run, in any case", true, true, 0, {L"A", L"m3"}, L"b"},
        {"retry asked for", true, true, 1, {L"m3"}, L"a;m3;b"},
        {"cancelled upgrade", true, false, 0, {L"m3"}, L"a;m3;b"},
        {"enabling not cancelled", false, true, 0, {L"m3"}, L"a;m3;b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegistered(L"a;m3;b");
        qor::RunState state;
        state.dialogCancelled = c.cancelled;
        state.enableFlag = c.enabling;
        state.autoRetry = c.autoRetry;
        state.moduleList = c.modules;
        qor::UnregisterCancelledModules(state);
        EXPECT_EQ(c.after, RegisteredText());
    }
}

}  // namespace

}  // namespace qortest
