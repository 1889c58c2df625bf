/*
 * Stages proxy settings in the registry and checks which curl options ApplyProxy then sets, with
 * which values and in which order. In the table tests a list of settings goes through Apply, which
 * writes it under the member key and runs ApplyProxy on a recorder, and ExpectOutcome then
 * compares what was recorded. Tests that need raw bytes, a refusal or a null handle fill the key
 * themselves and call the code directly. The fixture switches the process to its own proxy
 * instance, so values must be in the key before the call that reads them.
 */
#include "transfer/ProxySettings.h"

#include <gtest/gtest.h>

#include "platform/MemberRegistry.h"
#include "tests/transfer/OptionRecorder.h"
#include "tests/transfer/TransferTestSupport.h"

namespace qortest {

namespace {

constexpr int kInstance = 7301;
// Must be built from the same number as kInstance: the values are written under this key, while
// the fixture selects kInstance for the code that reads them.
const std::wstring kMemberKey = qor::MemberInstanceKey(7301);
// It has to be non-null, because ApplyProxy sets nothing and returns CURLE_OK for a null handle,
// which would look like a direct connection.
CURL* const kFakeHandle = reinterpret_cast<CURL*>(0x1000);  // the recorder never touches it

// One registry value to write. Dword uses only number, the two text kinds use only text, and the
// kind also decides the registry type.
struct Setting {
    enum Kind { Dword, Text, ExpandText } kind;
    const wchar_t* name;
    DWORD number;
    std::wstring text;
};
Setting Num(const wchar_t* name, DWORD v) { return {Setting::Dword, name, v, L""}; }
Setting Str(const wchar_t* name, const std::wstring& v) { return {Setting::Text, name, 0, v}; }

// Options ApplyProxy sets, as "TYPE,PORT,PROXY,AUTH" values ("unset" for those not set).
struct Outcome {
    // Numbers appear as the recorder's decimal text, so a type of "5" is CURLPROXY_SOCKS5 and "0"
    // is CURLPROXY_HTTP.
    std::string type, port, host, auth;
    bool credentials;  // PROXYUSERPWD set (compared separately, never printed)
    std::string userpwd;
};

class ProxySettingsTest : public ::testing::Test {
protected:
    // The instance is process-wide state, so the earlier one is kept here and put back in
    // TearDown, or later tests would read this fixture's key.
    void SetUp() override {
        saved_ = qor::ProxyInstance();
        qor::SetProxyInstance(kInstance);
    }
    void TearDown() override { qor::SetProxyInstance(saved_); }

    // Writes the settings in list order, runs ApplyProxy once and returns the record. The key
    // lives until the function returns, so the values are present during the call, and the
    // recorder holds its own strings, so it can be read afterwards.
    static OptionRecorder Apply(const std::vector<Setting>& settings) {
        ScratchKey key(kMemberKey);
        for (const Setting& s : settings) {
            if (s.kind == Setting::Dword)
                key.Dword(s.name, s.number);
            else
                key.Text(s.name, s.text, s.kind == Setting::Text ? REG_SZ : REG_EXPAND_SZ);
        }
        OptionRecorder recorder;
        // Success is expected even when nothing gets set; a test that wants an error has to call
        // ApplyProxy itself.
        EXPECT_EQ(CURLE_OK, qor::ApplyProxy(kFakeHandle, recorder));
        return recorder;
    }
    int saved_ = 0;
};

// Compares only the five proxy options; any other recorded option would pass unnoticed here. The
// label names the table row in a failure.
void ExpectOutcome(const OptionRecorder& r, const Outcome& o, const std::string& label) {
    EXPECT_EQ(o.type, r.Value(CURLOPT_PROXYTYPE)) << label;
    EXPECT_EQ(o.port, r.Value(CURLOPT_PROXYPORT)) << label;
    EXPECT_EQ(o.host, r.Value(CURLOPT_PROXY)) << label;
    EXPECT_EQ(o.auth, r.Value(CURLOPT_PROXYAUTH)) << label;
    std::string userpwd = r.Value(CURLOPT_PROXYUSERPWD);
    EXPECT_EQ(o.credentials, userpwd != "unset") << label;
    if (o.credentials) {
        // A plain EXPECT_TRUE on the comparison keeps both texts out of the failure output, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(userpwd == o.userpwd) << label << ": user:password text differs";
    }
}

// A direct connection means that no proxy option is touched, not that an empty proxy is set.
const Outcome kDirect = {"unset", "unset", "unset", "unset", false, ""};

}  // namespace

// Mode 2 sets the type to 0, mode 3 to 5, and mode 4 sets host and port but no type; a missing
// mode, 0, 5 or -1 sets nothing. A host is required, whereas a missing port, or one stored as
// text, becomes 80. Credentials depend on the authorization value alone: with it set and no user
// or password the text is ":", and without it a stored user and password are left out.
TEST_F(ProxySettingsTest, MemberSettingsResolveByMode) {
    // These straddle the length limit: 259 characters and a terminator make 260 and are accepted,
    // while 260 characters count as no host at all rather than being cut short.
    std::wstring host259(259, L'h'), host260(260, L'h');
    struct Case {
        const char* label;
        std::vector<Setting> settings;
        Outcome outcome;
    } cases[] = {
        {"no values", {}, kDirect},
        {"mode 0", {Num(L"Proxy Mode", 0), Str(L"Proxy Host", L"p1")}, kDirect},
        {"mode 5", {Num(L"Proxy Mode", 5), Str(L"Proxy Host", L"p1")}, kDirect},
        {"mode -1", {Num(L"Proxy Mode", 0xffffffff), Str(L"Proxy Host", L"p1")}, kDirect},
        {"mode 2 without host", {Num(L"Proxy Mode", 2), Num(L"Proxy Port", 8080)}, kDirect},
        {"mode 2 without port",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1")},
         {"0", "80", "p1", "unset", false, ""}},
        {"mode 2 port as text",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1"), Str(L"Proxy Port", L"8080")},
         {"0", "80", "p1", "unset", false, ""}},
        {"mode 2",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1"), Num(L"Proxy Port", 3128)},
         {"0", "3128", "p1", "unset", false, ""}},
        {"mode 3",
         {Num(L"Proxy Mode", 3), Str(L"Proxy Host", L"10.1.2.3"), Num(L"Proxy Port", 1080)},
         {"5", "1080", "10.1.2.3", "unset", false, ""}},
        {"mode 4 leaves the type",
         {Num(L"Proxy Mode", 4), Str(L"Proxy Host", L"p1"), Num(L"Proxy Port", 81)},
         {"unset", "81", "p1", "unset", false, ""}},
        {"host of 259 characters",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", host259)},
         {"0", "80", std::string(259, 'h'), "unset", false, ""}},
        {"host of 260 characters", {Num(L"Proxy Mode", 2), Str(L"Proxy Host", host260)}, kDirect},
        {"host as expandable text, not expanded",
         {Num(L"Proxy Mode", 2), {Setting::ExpandText, L"Proxy Host", 0, L"%PROXYHOST%"}},
         {"0", "80", "%PROXYHOST%", "unset", false, ""}},
        {"authorization without user or password",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1"), Num(L"Proxy Authorization", 1)},
         {"0", "80", "p1", "1", true, ":"}},
        {"authorization with user and password",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1"), Num(L"Proxy Authorization", 1),
          Str(L"Proxy User", L"u1"), Str(L"Proxy Password", L"unit-pw")},
         {"0", "80", "p1", "1", true, "u1:unit-pw"}},
        {"user and password without authorization",
         {Num(L"Proxy Mode", 2), Str(L"Proxy Host", L"p1"), Str(L"Proxy User", L"u1"),
          Str(L"Proxy Password", L"unit-pw")},
         {"0", "80", "p1", "unset", false, ""}},
    };
    for (const Case& c : cases) ExpectOutcome(Apply(c.settings), c.outcome, c.label);
}

TEST_F(ProxySettingsTest, SetsOptionsInOrder) {
    OptionRecorder r =
        Apply({Num(L"Proxy Mode", 3), Str(L"Proxy Host", L"p1"), Num(L"Proxy Authorization", 1)});
    // Comparing the whole list also catches an option that is missing, extra or set twice. The
    // port is there although none was stored, since the default is set explicitly.
    std::vector<CURLoption> expected = {CURLOPT_PROXYTYPE, CURLOPT_PROXYPORT, CURLOPT_PROXY,
                                        CURLOPT_PROXYAUTH, CURLOPT_PROXYUSERPWD};
    EXPECT_EQ(expected, r.Options());
}

// Each row spoils one property of the host. The first has two characters and no terminator, the
// second ends after 5 bytes, halfway through the terminator, and the third is well-formed text of
// 6 bytes whose registry type is wrong.
TEST_F(ProxySettingsTest, StringValuesThatAreMalformedCountAsMissing) {
    ScratchKey key(kMemberKey);
    key.Dword(L"Proxy Mode", 2);
    const wchar_t unterminated[] = {L'p', L'1'};
    struct Raw {
        const char* label;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"not terminated", REG_SZ, unterminated, sizeof unterminated},
        {"odd byte size", REG_SZ, L"p1\0", 5},
        {"binary", REG_BINARY, L"p1", 6},
    };
    for (const Raw& c : cases) {
        key.Raw(L"Proxy Host", c.type, c.data, c.size);
        OptionRecorder r;
        EXPECT_EQ(CURLE_OK, qor::ApplyProxy(kFakeHandle, r));
        // Mode 2 stays in the key throughout, so an empty record can only come from the host being
        // rejected.
        EXPECT_TRUE(r.set.empty()) << c.label;
    }
}

// The size decides, not the registry type: four binary bytes holding 3 read as 3, but an
// eight-byte 2 reads as 0 even though its low half holds the 2.
TEST_F(ProxySettingsTest, NumbersOfAnyTypeReadTheirFirstFourBytes) {
    ScratchKey key(kMemberKey);
    key.Text(L"Proxy Host", L"p1");
    DWORD three = 3;
    key.Raw(L"Proxy Mode", REG_BINARY, &three, sizeof three);
    EXPECT_EQ(3, qor::ReadProxyMode());
    unsigned long long wide = 2;  // eight bytes: does not fit, reads 0
    key.Raw(L"Proxy Mode", REG_QWORD, &wide, sizeof wide);
    EXPECT_EQ(0, qor::ReadProxyMode());
}

TEST_F(ProxySettingsTest, RefusedOptionStopsTheRestAndIsReturned) {
    ScratchKey key(kMemberKey);
    key.Dword(L"Proxy Mode", 2);
    key.Text(L"Proxy Host", L"p1");
    key.Dword(L"Proxy Authorization", 1);
    OptionRecorder r;
    r.Refuse(CURLOPT_PROXYPORT, CURLE_UNKNOWN_OPTION);
    EXPECT_EQ(CURLE_UNKNOWN_OPTION, qor::ApplyProxy(kFakeHandle, r));
    // The recorder notes an option before refusing it, so the port is listed, while the host and
    // the credentials that would follow are not.
    std::vector<CURLoption> expected = {CURLOPT_PROXYTYPE, CURLOPT_PROXYPORT};
    EXPECT_EQ(expected, r.Options());

    // The key still holds a usable proxy, so the empty record here is due to the null handle
    // alone.
    OptionRecorder none;
    EXPECT_EQ(CURLE_OK, qor::ApplyProxy(nullptr, none));
    EXPECT_TRUE(none.set.empty());
}

// A socks entry wins over http wherever it stands in the list, and protocol names match in any
// case while the host comes out in lower case. A port that is absent, 0 or not a number becomes
// 80; no host, or a disabled proxy, means a direct connection.
TEST_F(ProxySettingsTest, SystemSettingsResolveServerLists) {
    SavedInternetSettings saved;
    struct Case {
        DWORD enable;
        const wchar_t* server;
        Outcome outcome;
    } cases[] = {
        {1, L"p1:81", {"0", "81", "p1", "unset", false, ""}},
        {1, L"http=p1:82;socks=p2:83", {"5", "83", "p2", "unset", false, ""}},
        {1, L"socks=p2:83;http=p1:82", {"5", "83", "p2", "unset", false, ""}},
        {1, L"HTTP=P1:82;https=p1:443", {"0", "82", "p1", "unset", false, ""}},
        {1, L"p1", {"0", "80", "p1", "unset", false, ""}},
        {1, L"p1:0", {"0", "80", "p1", "unset", false, ""}},
        {1, L"p1:x", {"0", "80", "p1", "unset", false, ""}},
        {1, L"", kDirect},
        {1, L":81", kDirect},
        {0, L"p1:81", kDirect},
    };
    for (const Case& c : cases) {
        saved.Set(c.enable, c.server);
        // Narrows character by character, which is enough because the server texts are ASCII.
        std::string label(c.server, c.server + wcslen(c.server));
        // The member host and port are decoys: if mode 1 fell back to them, "ignored" or 9999
        // would show up in the outcome.
        ExpectOutcome(
            Apply({Num(L"Proxy Mode", 1), Str(L"Proxy Host", L"ignored"), Num(L"Proxy Port", 9999)}),
            c.outcome, label);
    }
    // Credentials come from the member settings in this mode too.
    saved.Set(1, L"p1:81");
    ExpectOutcome(Apply({Num(L"Proxy Mode", 1), Num(L"Proxy Authorization", 1), Str(L"Proxy User", L"u")}),
                  {"0", "81", "p1", "1", true, "u:"}, "mode 1 with credentials");
}

// Host, mode and port are in-out arguments. On success mode 1 is replaced by the mode found, here
// 2, and the port changes only if the server text has one.
TEST_F(ProxySettingsTest, SystemProxyWithoutPortKeepsTheGivenPort) {
    SavedInternetSettings saved;
    saved.Set(1, L"P1");
    std::wstring host;
    int mode = 1, port = 1234;
    EXPECT_TRUE(qor::ReadSystemProxy(host, mode, port));
    EXPECT_EQ(L"p1", host);
    EXPECT_EQ(2, mode);
    EXPECT_EQ(1234, port);

    saved.Set(0, L"p2:85");
    // Both values are reset to something the second call could not produce from "p2:85", so a
    // failed read that wrote to them would be noticed.
    host = L"before";
    mode = 1;
    EXPECT_FALSE(qor::ReadSystemProxy(host, mode, port));
    EXPECT_EQ(L"before", host);
    EXPECT_EQ(1, mode);
}

}  // namespace qortest
