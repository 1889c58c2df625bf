// Feature descriptions and the upgrade filter, against the stand-in host component.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/QorFunctionTable.h"
#include "run/ModuleRecords.h"
#include "tests/standins/StandinFolder.h"

namespace qor {
// Found by argument lookup from the test macros.
bool operator==(const ModuleDescription& a, const ModuleDescription& b) {
    // All five fields take part, so one field left at its old value is enough to fail a
    // comparison.
    return a.moduleName == b.moduleName && a.featureName == b.featureName &&
           a.installerPackage == b.installerPackage && a.learnMoreUrl == b.learnMoreUrl &&
           a.paneUrl == b.paneUrl;
}
// The order matches the aggregate initialisers in the cases (m, n, iu, il, iw), so an empty field
// can be told by its position in a failure message.
void PrintTo(const ModuleDescription& d, std::ostream* os) {
    *os << testing::PrintToString(std::vector<std::wstring>{d.moduleName, d.featureName, d.installerPackage,
                                                            d.learnMoreUrl, d.paneUrl});
}
}  // namespace qor

namespace qortest {

namespace {

using qor::ModuleDescription;
using qor::ModuleList;
using qor::QorFunctionTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A host in a fresh folder that answers from `fixture`.
struct StandinHost {
    // The fixture is set before LoadFrom, so the host never loads without its answers. The result
    // is only stored, because a constructor cannot use ASSERT_TRUE; the tests check it before they
    // go on.
    explicit StandinHost(const std::wstring& fixture) : folder({L"qorcore.dll"}) {
        folder.SetFixture(fixture);
        loaded = host.LoadFrom(folder.Path(), 0, 0);
    }
    // Declared before the host and so destroyed after it: the wrapper is gone before the folder it
    // loaded from is cleaned up.
    StandinFolder folder;
    QorFunctionTable host;
    bool loaded = false;
};

// Five different non-empty texts, so a field that was set to empty can be told from a field that
// was never written.
ModuleDescription Sentinel() { return {L"old-m", L"old-n", L"old-iu", L"old-il", L"old-iw"}; }

TEST(GetModuleDescription, FillsTheFiveFieldsFromTheirJsonStrings) {
    StandinHost h(
        L"[features]\n"
        L"1={\"m\":\"abc\",\"n\":\"文件粉碎\",\"iu\":\"\",\"il\":\"http://l/\",\"iw\":\"http://w/"
        L"\",\"isrd\":1}\n"
        L"2={\"m\":5,\"n\":\"x\",\"iu\":\"http://p/setup.exe /S\",\"il\":true,\"iw\":null}\n"
        L"3={\"M\":\"upper\",\"n \":\"spaced\",\"m\":\"\\u0061b\"}\n"
        L"4=[\"m\",\"abc\"]\n"
        L"5=S_FALSE\n"
        L"6={\"m\":\"unclosed\"\n"
        L"7={\"m\":\"skip\"}\n"
        L"[results]\n7=S_FALSE\n");
    ASSERT_TRUE(h.loaded);
    struct Case {
        int id;
        ModuleDescription expected;
    } cases[] = {
        {1, {L"abc", L"文件粉碎", L"", L"http://l/", L"http://w/"}},
        // Members of other types give empty fields; every field is set.
        {2, {L"", L"x", L"http://p/setup.exe /S", L"", L""}},
        // Member names match exactly.
        {3, {L"ab", L"", L"", L"", L""}},
        // A JSON text that is not an object describes nothing, but it does parse.
        {4, {L"", L"", L"", L"", L""}},
        // Not JSON, unreadable, or not an exact S_OK: left as it was.
        {5, Sentinel()},
        {6, Sentinel()},
        {7, Sentinel()},
        {8, Sentinel()},  // the host has no such feature
    };
    for (const auto& c : cases) {
        // A fresh sentinel for each case; otherwise a call that writes nothing would show the
        // fields of the case before.
        ModuleDescription d = Sentinel();
        qor::GetModuleDescription(h.host, c.id, d);
        EXPECT_EQ(d, c.expected) << "feature " << c.id;
    }
}

// The result follows the host's ids, not the caller's list: each described module is kept if the
// list names it in any ASCII case, and takes the host's spelling. With the host at c, a, b and the
// list at a, b, c the outcome is c, a, b. An integer isrd of 1 excludes a module, while true or
// "1" does not. Without function 6 the list ends empty, although three features are described.
TEST(FilterModulesByHost, KeepsRegisteredUpgradableModulesInHostOrderAndSpelling) {
    // Deliberately not in alphabetical order, so a filter that kept the caller's order a, b, c
    // would fail.
    const std::wstring threeFeatures = L"1={\"m\":\"c\"}\n2={\"m\":\"a\"}\n3={\"m\":\"b\"}\n";
    struct Case {
        const char* name;
        std::wstring fixture;
        ModuleList list;
        ModuleList expected;
    } cases[] = {
        {"host order",
         L"[qorcore]\ncount=3\n[features]\n" + threeFeatures,
         {L"a", L"b", L"c"},
         {L"c", L"a", L"b"}},
        {"isrd excludes",
         L"[qorcore]\ncount=3\n[features]\n1={\"m\":\"c\"}\n2={\"m\":\"a\",\"isrd\":1}\n3={\"m\":\"b\"}\n",
         {L"a", L"b", L"c"},
         {L"c", L"b"}},
        {"isrd that is no integer counts as 0",
         L"[qorcore]\ncount=3\n[features]\n1={\"m\":\"c\",\"isrd\":true}\n2={\"m\":\"a\",\"isrd\":\"1\"}\n"
         L"3={\"m\":\"b\",\"isrd\":0}\n",
         {L"a", L"b", L"c"},
         {L"c", L"a", L"b"}},
        {"host spelling",
         L"[qorcore]\ncount=2\n[features]\n1={\"m\":\"AntiVir\"}\n2={\"m\":\"Clean\"}\n",
         {L"cLEAN", L"antivir"},
         {L"AntiVir", L"Clean"}},
        {"unregistered and undescribed drop out",
         L"[qorcore]\ncount=2\n[features]\n1={\"m\":\"new\"}\n2={\"m\":\"a\"}\n",
         {L"a", L"gone"},
         {L"a"}},
        {"ids from 1 only: feature 0 is never listed",
         L"[qorcore]\ncount=2\n[features]\n0={\"m\":\"zero\"}\n1={\"m\":\"a\"}\n",
         {L"zero", L"a"},
         {L"a"}},
        {"ids beyond the count are not asked",
         L"[qorcore]\ncount=2\n[features]\n" + threeFeatures,
         {L"a", L"b", L"c"},
         {L"c", L"a"}},
        {"S_FALSE, bad JSON and empty m skip their ids",
         L"[qorcore]\ncount=4\n[features]\n1={\"m\":\"a\"}\n2={\"m\":\"b\"\n3={\"m\":\"\"}\n4={\"m\":\"c\"}\n"
         L"[results]\n1=S_FALSE\n",
         {L"a", L"b", L"c"},
         {L"c"}},
        {"count 0", L"[qorcore]\ncount=0\n[features]\n" + threeFeatures, {L"a", L"b", L"c"}, {}},
        {"no function 6",
         L"[qorcore]\nsupported=7,8\ncount=3\n[features]\n" + threeFeatures,
         {L"a", L"b", L"c"},
         {}},
    };
    for (const auto& c : cases) {
        // A new folder and host per case, so no count, feature or result carries over to the next
        // one.
        StandinHost h(c.fixture);
        ASSERT_TRUE(h.loaded) << c.name;
        // The filter rewrites its argument in place, so it gets a copy.
        ModuleList list = c.list;
        qor::FilterModulesByHost(h.host, list);
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

TEST(FilterModulesByHost, AsksEachFeatureOnceInIncreasingOrder) {
    StandinHost h(L"[qorcore]\ncount=3\n[features]\n1={\"m\":\"c\"}\n2={\"m\":\"a\"}\n3={\"m\":\"b\"}\n");
    ASSERT_TRUE(h.loaded);
    // Drops what loading may have recorded, so the list below starts with the filter's own first
    // call.
    h.folder.ClearCalls();
    ModuleList list{L"a"};
    qor::FilterModulesByHost(h.host, list);
    // ElementsAre wants exactly these calls in this order. The only wanted name, "a", is found at
    // id 2, yet id 3 is still asked: the walk goes to the count and does not stop once the list is
    // used up.
    EXPECT_THAT(h.folder.Calls(), ElementsAre(L"qorcore IsFunctionSupported 6", L"qorcore GetModuleCount 0",
                                              L"qorcore GetModuleInfo 1", L"qorcore GetModuleInfo 2",
                                              L"qorcore GetModuleInfo 3"));

    StandinHost none(L"[qorcore]\ncount=0\n");
    ASSERT_TRUE(none.loaded);
    // The list still holds what the first filter left, so it is the count of 0, not an empty list,
    // that must prevent the queries.
    qor::FilterModulesByHost(none.host, list);
    EXPECT_THAT(none.folder.Calls(L"qorcore GetModuleInfo"), IsEmpty());
}

}  // namespace

}  // namespace qortest
