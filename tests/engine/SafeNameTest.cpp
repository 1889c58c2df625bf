// The names a server's index may give: relative names that stay inside the program folder,
// plain channel names, file names that name a file, and check values.
#include "index/SafeName.h"

#include <gtest/gtest.h>

#include "platform/TextConvert.h"

namespace qortest {

// Both slashes part a name into components, and each component is judged: "a\\.." is refused
// although it ends where it began, while "a..b.dll" merely contains dots. An empty name and a
// trailing slash pass here, unlike in IsSafeFileName.
TEST(SafeName, RefusesNamesThatLeaveTheFolder) {
    // A colon is refused anywhere, which covers drives, "C:x.dll" (relative to a drive's current
    // folder) and streams. Device names are matched on the part before the first dot, without
    // trailing blanks: "LPT1.tar.gz" and "Con .log" fail, "a.con" passes. COM and LPT need exactly
    // one digit, superscript ones included, so COM10 and COM0 pass.
    struct Case {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"", true},
        {L"a.dll", true},
        {L"plugins\\b.dat", true},
        {L"x86/bin/", true},
        {L"a..b.dll", true},
        {L".hidden", true},
        {L"..\\..\\Windows\\x.dll", false},
        {L"../x.dll", false},
        {L"a/../../x.dll", false},
        {L"a\\..", false},
        {L"..", false},
        {L"... \\x.dll", false},
        {L"C:\\Windows\\x.dll", false},
        {L"C:x.dll", false},
        {L"\\\\host\\share\\x.dll", false},
        {L"//host/share/x.dll", false},
        {L"\\Windows\\x.dll", false},
        {L"/etc/x", false},
        {L"a.dll:stream", false},
        {L"\\\\?\\C:\\x.dll", false},
        // Device names, in any component, case, extension, with trailing dots or blanks.
        {L"CON", false},
        {L"nul", false},
        {L"NUL\\a.txt", false},
        {L"plugins/Aux.dll", false},
        {L"COM1.txt", false},
        {L"com9", false},
        {L"LPT1.tar.gz", false},
        {L"prn..", false},
        {L"Con .log", false},
        {L"conin$", false},
        {L"CONOUT$.x", false},
        {L"x/lpt\u00B2/y", false},
        {L"COM0", true},
        {L"COM10", true},
        {L"LPT", true},
        {L"console", true},
        {L"nul_", true},
        {L"auxiliary.dll", true},
        {L"a.con", true},
        {L"com1a.txt", true},
    };
    // The name is the message, as the rows carry no description of their own.
    for (const Case& c : cases) EXPECT_EQ(qor::IsSafeRelativeName(c.name), c.safe) << qor::ToUtf8(c.name);
}

// A channel name is a single component: either slash refuses it, as do control characters,
// wildcards, quotes, angle brackets and the bar. Letters beyond ASCII pass. Trailing dots are
// accepted after other text ("x86.."), but dots and blanks alone are not.
TEST(SafeName, ChannelNamesArePlainNames) {
    struct Case {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"shred", true},   {L"net-guard_2", true}, {L"文件粉碎", true}, {L"a.b", true},    {L"x86..", true},
        {L"", false},       {L".", false},          {L"..", false},      {L". .", false},   {L"a\\b", false},
        {L"a/b", false},    {L"..\\..\\x", false},  {L"c:", false},      {L"a:b", false},   {L"CON", false},
        {L"lpt3.x", false}, {L"a\x01b", false},     {L"a\nb", false},    {L"a\x7F", false}, {L"a*", false},
        {L"a?b", false},    {L"a\"b", false},       {L"<a>", false},     {L"a|b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qor::IsSafeChannelName(c.name), c.safe) << qor::ToUtf8(c.name);
}

// Stricter than the relative-name check about the last component, which must keep something once
// trailing dots and blanks are gone: "a." leaves "a", while ". " leaves nothing. "modules/" fails
// because its last component is empty.
TEST(SafeName, FileNamesMustNameAFileNotTheirFolder) {
    struct Case {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"a.dll", true},     {L"modules\\a.dll", true},
        {L".hidden", true},   {L"a.", true},
        {L"", false},         {L".", false},
        {L". ", false},       {L"modules\\.", false},
        {L"modules/", false}, {L"modules\\", false},
        {L"..", false},       {L"a\\..\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qor::IsSafeFileName(c.name), c.safe) << qor::ToUtf8(c.name);
}

// Both letter cases are accepted, even mixed within one value.
TEST(SafeName, CheckValueIsThirtyTwoHexDigits) {
    EXPECT_TRUE(qor::IsCheckValueText(L"0123456789abcdef0123456789ABCDEF"));
    // 31 digits, one short.
    EXPECT_FALSE(qor::IsCheckValueText(L"0123456789abcdef0123456789abcde"));
    // The right length with a 'g' at the end, so the last character has to be examined too.
    EXPECT_FALSE(qor::IsCheckValueText(L"0123456789abcdef0123456789abcdeg"));
    // Six path characters and 26 digits make 32, so only the check of each character can refuse
    // this one.
    EXPECT_FALSE(qor::IsCheckValueText(L"..\\..\\0123456789abcdef0123456789"));
    EXPECT_FALSE(qor::IsCheckValueText(L""));
}

}  // namespace qortest
