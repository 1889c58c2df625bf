// Loading the member service's components against the stand-ins, one fresh folder per case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/QorFunctionTable.h"
#include "host/QorPopUI.h"
#include "tests/standins/StandinFolder.h"

namespace qortest {

namespace {

using qor::QorFunctionTable;
using qor::QorPopUI;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const wchar_t kCoreIid[] = L"{F138BACE-559E-46B4-B9C2-05B9BE0BE026}";
const wchar_t kPopIid[] = L"{56F6B485-96B9-46B7-B928-B84CDF7CD58E}";

// Slots 4, 6, 7, 8 and 10 of the host and 5 of the pop-up component belong to them alone.
void ExpectNoReservedSlotCalled(const StandinFolder& folder) {
    // An empty log passes too, so the tests check the calls they do expect before coming here.
    for (const auto& line : folder.Calls()) EXPECT_EQ(line.find(L" Slot"), std::wstring::npos) << line;
}

// The load gets the host's object, asks whether function 7 is supported and picks the initialiser
// by the answer. With "6,7,8" the numbers go in as "12 34"; with "6,8" they are dropped and plain
// Initialize runs.
TEST(QorFunctionTableLoad, InitialisesWithInstanceNumbersOnlyWhenFunction7IsOffered) {
    struct Case {
        const wchar_t* supported;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"6,7,8",
         {L"qorcore load", std::wstring(L"qorcore QorGetClassObject ") + kCoreIid,
          L"qorcore IsFunctionSupported 7", L"qorcore InitializeInstance 12 34"}},
        {L"6,8",
         {L"qorcore load", std::wstring(L"qorcore QorGetClassObject ") + kCoreIid,
          L"qorcore IsFunctionSupported 7", L"qorcore Initialize"}},
    };
    for (const auto& c : cases) {
        StandinFolder folder;
        folder.SetFixture(std::wstring(L"[qorcore]\nsupported=") + c.supported + L"\n");
        {
            // The table lives in an inner block so that its destructor runs while the folder and
            // its log are still there to be read.
            QorFunctionTable table;
            ASSERT_TRUE(table.LoadFrom(folder.Path(), 12, 34)) << c.supported;
            EXPECT_NE(table.Get(), nullptr);
            EXPECT_NE(table.Module(), nullptr);
            EXPECT_EQ(folder.Calls(), c.expected) << c.supported;
            // A second load of a loaded wrapper changes nothing.
            EXPECT_TRUE(table.LoadFrom(folder.Path(), 1, 2));
            // The log has not grown, so the new numbers 1 and 2 never reached the host.
            EXPECT_EQ(folder.Calls().size(), c.expected.size());
        }
        auto calls = folder.Calls();
        // The slice below steps back two entries from the end, which needs at least two.
        ASSERT_GE(calls.size(), 2u);
        // The release must come first: the object's code lives in the library, and calling it
        // after the unload would run unmapped code.
        EXPECT_THAT(std::vector<std::wstring>(calls.end() - 2, calls.end()),
                    ElementsAre(L"qorcore Release 0", L"qorcore unload"));
        ExpectNoReservedSlotCalled(folder);
    }
}

// A success code alone is not enough for a load. With "null=1" the call succeeds but hands out no
// object, and LoadFrom must still return false.
TEST(QorFunctionTableLoad, FailuresLeaveTheWrapperEmptyAndTheLibraryUnloaded) {
    struct Case {
        const wchar_t* name;
        const wchar_t* fixture;
        bool objectHandedOut;  // then it must have been released
    } cases[] = {
        {L"export fails", L"[qorcore]\ngetclass=E_FAIL\n", false},
        {L"success without object", L"[qorcore]\nnull=1\n", false},
        {L"S_FALSE without object", L"[qorcore]\ngetclass=S_FALSE\nnull=1\n", false},
        {L"InitializeInstance fails", L"[qorcore]\ninit=0x80004005\n", true},
        {L"Initialize fails", L"[qorcore]\nsupported=6\ninit=E_FAIL\n", true},
    };
    for (const auto& c : cases) {
        StandinFolder folder;
        folder.SetFixture(c.fixture);
        // The table stays alive through all the checks below, so the release and unload they find
        // are the work of LoadFrom itself, not of the destructor.
        QorFunctionTable table;
        EXPECT_FALSE(table.LoadFrom(folder.Path(), 1, 2)) << c.name;
        EXPECT_EQ(table.Get(), nullptr) << c.name;
        EXPECT_EQ(table.Module(), nullptr) << c.name;
        auto calls = folder.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), L"qorcore unload") << c.name;
        // One release for an object that was handed out, none where there was nothing to release.
        EXPECT_EQ(folder.Calls(L"qorcore Release").size(), c.objectHandedOut ? 1u : 0u) << c.name;
        // Without an interface nothing reaches the host.
        std::wstring text = L"stale";
        EXPECT_EQ(table.GetModuleInfo(1, text), E_NOINTERFACE) << c.name;
        EXPECT_FALSE(table.Supports(6));
        table.RunProbe();
        // The count was taken before the three calls above, so equal sizes show that the wrapper
        // stopped each of them itself.
        EXPECT_EQ(folder.Calls().size(), calls.size()) << c.name;
    }
}

TEST(QorFunctionTableLoad, LibraryMissingOrWithoutTheExportIsNotLoaded) {
    StandinFolder empty(std::vector<std::wstring>{});
    QorFunctionTable none;
    EXPECT_FALSE(none.LoadFrom(empty.Path(), 0, 0));
    EXPECT_EQ(none.Module(), nullptr);

    // Any library that lacks QorGetClassObject.
    wchar_t system[MAX_PATH];
    ::GetSystemDirectoryW(system, MAX_PATH);
    StandinFolder foreign(std::vector<std::wstring>{});
    // Under its new name version.dll loads, so this failure comes one step later, at the lookup of
    // the export. Module() being null afterwards shows that the wrapper does not keep the foreign
    // library.
    ASSERT_TRUE(foreign.Copy(std::wstring(system) + L"\\version.dll", L"qorcore.dll"));
    QorFunctionTable table;
    EXPECT_FALSE(table.LoadFrom(foreign.Path(), 0, 0));
    EXPECT_EQ(table.Module(), nullptr);
    EXPECT_EQ(table.Get(), nullptr);
}

TEST(QorFunctionTableLoad, MakesTheProgramFolderTheCurrentDirectory) {
    StandinFolder folder;
    QorFunctionTable table;
    // The current directory belongs to the whole process, so a load also changes what relative
    // paths mean to other code and to later tests.
    ASSERT_TRUE(table.LoadFrom(folder.Path(), 0, 0));
    wchar_t current[MAX_PATH];
    DWORD n = ::GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring expected = folder.Path();
    expected.pop_back();  // the current directory carries no trailing backslash
    // Case is ignored because two spellings of a Windows path that differ only in case normally
    // name the same folder.
    EXPECT_EQ(lstrcmpiW(std::wstring(current, n).c_str(), expected.c_str()), 0);
}

TEST(QorFunctionTableCalls, GetModuleInfoCopiesTheTextAndPassesTheHostResultOn) {
    StandinFolder folder;
    folder.SetFixture(
        L"[features]\n1={\"m\":\"abc\",\"n\":\"防护中心\"}\n2={\"m\":\"later\"}\n3=\n"
        L"[results]\n2=S_FALSE\n");
    QorFunctionTable table;
    ASSERT_TRUE(table.LoadFrom(folder.Path(), 0, 0));
    // Result and text are passed on independently: 2 brings a text along with S_FALSE, and 3
    // brings S_OK with an empty one.
    struct Case {
        int id;
        HRESULT result;
        const wchar_t* text;
    } cases[] = {
        {1, S_OK, L"{\"m\":\"abc\",\"n\":\"防护中心\"}"},
        {2, S_FALSE, L"{\"m\":\"later\"}"},
        {3, S_OK, L""},
        {9, E_INVALIDARG, L""},  // the host hands out no string at all
    };
    for (const auto& c : cases) {
        // The text starts filled so that leftovers show: for 3 and 9 it must come back empty, not
        // as "stale".
        std::wstring text = L"stale";
        EXPECT_EQ(table.GetModuleInfo(c.id, text), c.result) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    EXPECT_THAT(folder.Calls(L"qorcore GetModuleInfo"),
                ElementsAre(L"qorcore GetModuleInfo 1", L"qorcore GetModuleInfo 2",
                            L"qorcore GetModuleInfo 3", L"qorcore GetModuleInfo 9"));
}

TEST(QorFunctionTableCalls, ProbeRunsOnlyWhenFunction8IsOffered) {
    for (bool offered : {true, false}) {
        StandinFolder folder;
        // The load succeeds with either list, so the missing 8 affects only RunProbe, which then
        // returns without calling the host.
        folder.SetFixture(offered ? L"[qorcore]\nsupported=8\n" : L"[qorcore]\nsupported=6,7\n");
        QorFunctionTable table;
        ASSERT_TRUE(table.LoadFrom(folder.Path(), 0, 0));
        table.RunProbe();
        if (offered)
            EXPECT_THAT(folder.Calls(L"qorcore Probe"),
                        ElementsAre(L"qorcore Probe 1", L"qorcore Probe done"));
        else
            EXPECT_THAT(folder.Calls(L"qorcore Probe"), IsEmpty());
    }
}

// Unlike the host, the pop-up component is not asked what it supports: the numbers go straight to
// Initialize. Its teardown also has one step more, Uninitialize, which must come while the object
// is still held.
TEST(QorPopUILoad, InitialisesShowsOnePageAndTearsDownInOrder) {
    StandinFolder folder;
    folder.SetFixture(L"[qor]\nchoice=3\n");
    {
        QorPopUI pop;
        ASSERT_TRUE(pop.LoadFrom(folder.Path(), 5, 6));
        // The 3 from the fixture comes back as the return value. The log line below shows that the
        // page name arrives with its query and Chinese text unchanged.
        EXPECT_EQ(pop.ShowPage(L"retry_inst3th_pp.html?id=4&name=杀毒"), 3);
    }
    // The caller's choice starts at -1 before the component sees it.
    EXPECT_EQ(folder.Calls(),
              (std::vector<std::wstring>{L"qor load", std::wstring(L"qor QorGetClassObject ") + kPopIid,
                                         L"qor Initialize 5 6",
                                         L"qor ShowPage 0 retry_inst3th_pp.html?id=4&name=杀毒 -1",
                                         L"qor Uninitialize", L"qor Release 0", L"qor unload"}));
    ExpectNoReservedSlotCalled(folder);
}

// ShowPage returns the choice and not the component's result: choice 3 with E_FAIL still gives 3.
// The starting value -1 survives only if the component leaves it alone, so callers can read it as
// "not shown".
TEST(QorPopUILoad, ShowPageReportsTheChoiceWhateverTheResult) {
    struct Case {
        const wchar_t* fixture;
        int choice;
    } cases[] = {
        {L"[qor]\nchoice=0\n", 0},
        {L"[qor]\nchoice=3\nshowresult=E_FAIL\n", 3},
        {L"[qor]\nchoice=-2\n", -2},
        {L"[qor]\nchoice=keep\nshowresult=S_FALSE\n", -1},  // left untouched: not shown
    };
    for (const auto& c : cases) {
        StandinFolder folder;
        folder.SetFixture(c.fixture);
        QorPopUI pop;
        ASSERT_TRUE(pop.LoadFrom(folder.Path(), 0, 0)) << c.fixture;
        EXPECT_EQ(pop.ShowPage(L"page.html"), c.choice) << c.fixture;
    }
}

// Once an object was handed out, Uninitialize runs even though Initialize failed, followed by
// release and unload. Without an object only the library has to go.
TEST(QorPopUILoad, FailedLoadsUndoWhatTheyGot) {
    struct Case {
        const wchar_t* fixture;
        std::vector<std::wstring> tail;  // the last calls the component saw
    } cases[] = {
        {L"[qor]\ninit=E_FAIL\n",
         {L"qor Initialize 7 8", L"qor Uninitialize", L"qor Release 0", L"qor unload"}},
        {L"[qor]\ngetclass=E_NOINTERFACE\n",
         {std::wstring(L"qor QorGetClassObject ") + kPopIid, L"qor unload"}},
        {L"[qor]\nnull=1\n", {std::wstring(L"qor QorGetClassObject ") + kPopIid, L"qor unload"}},
    };
    for (const auto& c : cases) {
        StandinFolder folder;
        folder.SetFixture(c.fixture);
        {
            // The wrapper is gone before the log is read, so a second teardown by its destructor
            // would add lines at the end and break the comparison.
            QorPopUI pop;
            EXPECT_FALSE(pop.LoadFrom(folder.Path(), 7, 8)) << c.fixture;
            EXPECT_EQ(pop.Get(), nullptr);
            EXPECT_EQ(pop.Module(), nullptr);
            EXPECT_EQ(pop.ShowPage(L"page.html"), -1);
        }
        auto calls = folder.Calls();
        // Guards the iterator arithmetic below, which steps back by the length of the tail.
        // Earlier lines, such as the load, are not compared.
        ASSERT_GE(calls.size(), c.tail.size()) << c.fixture;
        EXPECT_EQ(std::vector<std::wstring>(calls.end() - c.tail.size(), calls.end()), c.tail) << c.fixture;
    }
}

TEST(QorPopUILoad, WithoutTheLibraryNothingIsShown) {
    // Only the host is in this folder, so the pop-up component cannot be loaded and ShowPage falls
    // back on -1, as for a page that was not shown.
    StandinFolder folder(std::vector<std::wstring>{L"qorcore.dll"});
    QorPopUI pop;
    EXPECT_FALSE(pop.LoadFrom(folder.Path(), 0, 0));
    EXPECT_EQ(pop.ShowPage(L"page.html"), -1);
}

}  // namespace

}  // namespace qortest
