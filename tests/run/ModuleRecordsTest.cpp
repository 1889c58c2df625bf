// The registered module list in the prefix's real registry (HKCU\Software\Velmora\Qor).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemberRegistry.h"
#include "run/ModuleRecords.h"

namespace qortest {

namespace {

using qor::ModuleList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using qor::kModuleListValue;
using qor::kQorKey;

// One stored value: its type and its exact bytes.
struct Stored {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    // Tells a missing value from one that exists with no bytes, as Raw(REG_SZ, "", 0) makes it.
    bool present = false;
    bool operator==(const Stored& o) const {
        // Two missing values are equal whatever their type and bytes hold; these count only when
        // both are present.
        return present == o.present && (!present || (type == o.type && bytes == o.bytes));
    }
};

Stored Missing() { return Stored{}; }
// The size is in bytes and nothing is added or checked, so the cases can also build values that no
// string writer would store.
Stored Raw(DWORD type, const void* data, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(data);
    return Stored{type, std::vector<BYTE>(p, p + size), true};
}
// A string with its terminating NUL, as a well-behaved writer stores it.
Stored Sz(const std::wstring& text, DWORD type = REG_SZ) {
    // The size comes from size(), not from a search for the NUL, so an embedded NUL survives: the
    // five characters of "a;b\0c" become 6 with the terminator, which is 12 bytes.
    return Raw(type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}
Stored Dword(DWORD v) { return Raw(REG_DWORD, &v, sizeof v); }

// Lets failed comparisons show the exact bytes. The string "a" prints as "type 1 bytes 97 0 0 0",
// two bytes for each character with the low one first.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
    if (!s.present) return os << "(missing)";
    os << "type " << s.type << " bytes";
    // BYTE is an unsigned char, which a stream would print as a character, so it is widened to get
    // its number.
    for (BYTE b : s.bytes) os << ' ' << static_cast<int>(b);
    return os;
}

bool KeyExists() {
    HKEY key = nullptr;
    // Opening never creates the key, so asking does not change the answer.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

// The member service's key with the given value (or none).
void Store(const Stored& s) {
    HKEY key = nullptr;
    // Opens the key if it is there and creates it if not. Store(Missing()) therefore leaves a key
    // without the value, which is a different state from having no key at all. ASSERT_EQ can only
    // be used here because the function returns void.
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kQorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ::RegDeleteValueW(key, kModuleListValue);
    // The old value is already deleted at this point, so a missing one needs no further step and
    // nothing stays from the case before.
    if (s.present) {
        // The bytes go in as given, with no terminator added; the unterminated and odd-sized cases
        // depend on that.
        ASSERT_EQ(::RegSetValueExW(key, kModuleListValue, 0, s.type, s.bytes.data(),
                                   static_cast<DWORD>(s.bytes.size())),
                  ERROR_SUCCESS);
    }
    ::RegCloseKey(key);
}

Stored Load() {
    Stored s;
    HKEY key = nullptr;
    // A missing key gives the same result as a missing value; KeyExists tells the two apart.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    // The first query has no buffer and only fetches the type and size; the second one fills the
    // bytes.
    if (::RegQueryValueExW(key, kModuleListValue, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
        s.bytes.resize(size);
        ::RegQueryValueExW(key, kModuleListValue, nullptr, &s.type, s.bytes.data(), &size);
        s.bytes.resize(size);
        s.present = true;
    }
    ::RegCloseKey(key);
    return s;
}

// Every case starts from a clean key and leaves none behind; the suite holds the registry lock.
class ModuleRecords : public ::testing::Test {
protected:
    // Removes the key itself, not just its value. A test that needs the key must call Store first,
    // and the one without the service key relies on its absence. The result is ignored because
    // there may be nothing to delete.
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kQorKey); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kQorKey); }
};

// Six bytes, an even size, so the missing terminator is the only reason to reject it. A braced
// array gets no NUL of its own.
const char kUnterminated[] = {'a', 0, ';', 0, 'b', 0};  // "a;b" without its NUL
// The first four bytes are a complete "a" with its NUL, so only the odd size of five can cause the
// rejection.
const char kOddSize[] = {'a', 0, 0, 0, 0};              // "a" and a stray byte

TEST_F(ModuleRecords, ReadModuleListSplitsAtSemicolonsAndBlanksAndRejectsBadValues) {
    struct Case {
        const char* name;
        Stored stored;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"semicolons", Sz(L"a;B"), {L"a", L"B"}},
        {"blank", Sz(L"a b"), {L"a", L"b"}},
        {"empty pieces", Sz(L";a;;b;"), {L"a", L"b"}},
        {"mixed separators", Sz(L" a ; b;c "), {L"a", L"b", L"c"}},
        {"expand type is read unexpanded", Sz(L"%TEMP%;y", REG_EXPAND_SZ), {L"%TEMP%", L"y"}},
        {"text after the terminator is ignored", Sz(std::wstring(L"a;b\0c", 5)), {L"a", L"b"}},
        {"empty string", Sz(L""), {}},
        {"no bytes at all", Raw(REG_SZ, "", 0), {}},
        {"missing", Missing(), {}},
        {"dword", Dword(3), {}},
        {"multi-string", Raw(REG_MULTI_SZ, L"a\0b\0", 10), {}},
        {"odd byte size", Raw(REG_SZ, kOddSize, sizeof kOddSize), {}},
        {"unterminated", Raw(REG_SZ, kUnterminated, sizeof kUnterminated), {}},
    };
    for (const auto& c : cases) {
        Store(c.stored);
        // A name already in the list shows that a rejected or missing value leaves the caller's
        // entries alone.
        ModuleList list{L"kept"};
        int n = qor::ReadModuleList(list);
        // The count covers only the names added by this call: "a;B" gives 2 while the list then
        // holds 3.
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected) << c.name;  // appended after what the caller had
    }
}

// The name is compared with each split piece, not searched for in the stored text, so "a;B" is not
// found although the value contains it. The empty name matches nothing.
TEST_F(ModuleRecords, IsModuleRegisteredIgnoresAsciiCaseOnly) {
    Store(Sz(L"a;B;Über"));
    struct Case {
        const wchar_t* name;
        bool registered;
    } cases[] = {
        {L"b", true},    {L"A", true},     {L"B", true},
        {L"Über", true}, {L"über", false},  // only ASCII letters fold
        {L"a;B", false}, {L"", false},     {L"c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qor::IsModuleRegistered(c.name), c.registered) << c.name;
}

// The name is added to the stored text without splitting it first: "a b;" becomes "a b;;x", and
// the reader later drops the empty piece. An empty value still gets the separator and becomes
// ";x", while a missing one becomes just "x". An unreadable value gives false and keeps its type
// and bytes.
TEST_F(ModuleRecords, RegisterModuleAppendsToReadableListsOnly) {
    struct Case {
        const char* name;
        Stored before;
        bool ok;
        Stored after;
    } cases[] = {
        {"no value yet", Missing(), true, Sz(L"x")},
        {"existing list", Sz(L"a;b"), true, Sz(L"a;b;x")},
        {"stored text kept as it is", Sz(L"a b;"), true, Sz(L"a b;;x")},
        {"expand type becomes a plain string", Sz(L"a", REG_EXPAND_SZ), true, Sz(L"a;x")},
        {"empty value", Sz(L""), true, Sz(L";x")},
        {"dword", Dword(3), false, Dword(3)},
        {"odd byte size", Raw(REG_SZ, kOddSize, sizeof kOddSize), false,
         Raw(REG_SZ, kOddSize, sizeof kOddSize)},
        {"unterminated", Raw(REG_SZ, kUnterminated, sizeof kUnterminated), false,
         Raw(REG_SZ, kUnterminated, sizeof kUnterminated)},
    };
    for (const auto& c : cases) {
        Store(c.before);
        EXPECT_EQ(qor::RegisterModule(L"x"), c.ok) << c.name;
        EXPECT_EQ(Load(), c.after) << c.name;
    }
}

TEST_F(ModuleRecords, RegisteringTwiceStoresTheNameTwice) {
    // Callers ask IsModuleRegistered first; the store itself does not.
    Store(Missing());
    EXPECT_TRUE(qor::RegisterModule(L"x"));
    EXPECT_TRUE(qor::RegisterModule(L"x"));
    // UnregisterModule takes out one match per call, so a name stored twice needs two calls to
    // disappear.
    EXPECT_EQ(Load(), Sz(L"x;x"));
    EXPECT_TRUE(qor::IsModuleRegistered(L"X"));
}

// The list is split, loses its first match in any ASCII case, and is joined again with single
// semicolons. That is why " a b;;c" becomes "a;b;c" even though "z" is not in it, and why a
// missing value is created as an empty string.
TEST_F(ModuleRecords, UnregisterModuleRewritesTheListWithoutTheFirstMatch) {
    struct Case {
        const char* name;
        Stored before;
        const wchar_t* module;
        Stored after;
    } cases[] = {
        {"other name stays", Sz(L"a;B"), L"A", Sz(L"B")},
        {"only the first match", Sz(L"a;b;A"), L"a", Sz(L"b;A")},
        {"last name leaves an empty string", Sz(L"a"), L"a", Sz(L"")},
        {"nothing removed, list rewritten", Sz(L" a b;;c"), L"z", Sz(L"a;b;c")},
        {"no value yet", Missing(), L"a", Sz(L"")},
        // A value we cannot read holds names we cannot see; it is left alone.
        {"dword untouched", Dword(3), L"a", Dword(3)},
        {"unterminated untouched", Raw(REG_SZ, kUnterminated, sizeof kUnterminated), L"a",
         Raw(REG_SZ, kUnterminated, sizeof kUnterminated)},
    };
    for (const auto& c : cases) {
        Store(c.before);
        qor::UnregisterModule(c.module);
        EXPECT_EQ(Load(), c.after) << c.name;
    }
}

TEST_F(ModuleRecords, WithoutTheServiceKeyNothingIsReadOrCreated) {
    // Checked first, because a key left from elsewhere would make the last check fail for the
    // wrong reason.
    ASSERT_FALSE(KeyExists());
    ModuleList list;
    EXPECT_EQ(qor::ReadModuleList(list), 0);
    EXPECT_THAT(list, IsEmpty());
    EXPECT_FALSE(qor::IsModuleRegistered(L"x"));
    EXPECT_FALSE(qor::RegisterModule(L"x"));
    // With the key present but no value, this call would write an empty string; without the key it
    // must not create one.
    qor::UnregisterModule(L"x");
    EXPECT_FALSE(KeyExists());
}

TEST_F(ModuleRecords, RegisteredNamesReadBackInStoredOrder) {
    Store(Missing());
    for (const wchar_t* name : {L"zeta", L"Alpha", L"mid"}) ASSERT_TRUE(qor::RegisterModule(name));
    ModuleList list;
    EXPECT_EQ(qor::ReadModuleList(list), 3);
    EXPECT_THAT(list, ElementsAre(L"zeta", L"Alpha", L"mid"));
    qor::UnregisterModule(L"ALPHA");
    // ReadModuleList appends, so without this the list would hold five names: the three from
    // before and the two that remain.
    list.clear();
    qor::ReadModuleList(list);
    EXPECT_THAT(list, ElementsAre(L"zeta", L"mid"));
}

}  // namespace

}  // namespace qortest
