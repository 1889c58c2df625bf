#include "platform/TextFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

namespace qortest {

namespace {

using qor::FormatText;
using qor::FormatTextInto;

TEST(TextFormat, WideStringsAndTheRunTimesConversions) {
    struct Case {
        std::wstring got;
        std::wstring expected;
    };
    const Case cases[] = {
        {FormatText(L"%s|%ls|%hs", L"升级", L"wide", "narrow"), L"升级|wide|narrow"},
        {FormatText(L"[f%05u]\r\n", 7u), L"[f00007]\r\n"},
        {FormatText(L"%-6s|%d%%", L"a.dll", -3), L"a.dll |-3%"},
        {FormatText(L"%lu %u", 4294967295ul, 0x8004E501u), L"4294967295 2147804417"},
        {FormatText(L""), L""},
        {FormatText(nullptr), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.got);
}

TEST(TextFormat, WholeTextHasNoLengthLimit) {
    const std::wstring big(70000, L'x');
    EXPECT_EQ(L"<" + big + L">", FormatText(L"<%s>", big.c_str()));
    // A NUL formatted into the text stays in it.
    EXPECT_EQ(std::wstring(L"a\0b", 3), FormatText(L"a%cb", 0));
}

TEST(TextFormat, IntoABufferCutsToItsSizeAndAlwaysTerminates) {
    const size_t kSize = 8;  // seven units of text and the terminator
    for (size_t length : {size_t{0}, size_t{6}, size_t{7}, size_t{8}, size_t{100}}) {
        SCOPED_TRACE(length);
        wchar_t buffer[kSize + 1];
        std::fill(buffer, buffer + kSize + 1, L'#');
        const std::wstring text(length, L'a');
        const size_t kept = length < kSize ? length : kSize - 1;
        EXPECT_EQ(static_cast<int>(kept), FormatTextInto(buffer, kSize, L"%s", text.c_str()));
        EXPECT_EQ(text.substr(0, kept), std::wstring(buffer));
        EXPECT_EQ(L'#', buffer[kSize]) << "written past the buffer";
    }
}

TEST(TextFormat, IntoABufferCountsAFormattedNulAndTakesNullFormats) {
    wchar_t buffer[16];
    EXPECT_EQ(3, FormatTextInto(buffer, 16, L"a%cb", 0));
    EXPECT_EQ(0, std::wmemcmp(buffer, L"a\0b", 4));
    // Cut, the text ends at its first NUL.
    EXPECT_EQ(1, FormatTextInto(buffer, 4, L"a%cbcdef", 0));
    EXPECT_EQ(L"a", std::wstring(buffer));

    buffer[0] = L'#';
    EXPECT_EQ(0, FormatTextInto(buffer, 16, nullptr));
    EXPECT_EQ(L'\0', buffer[0]);
    EXPECT_EQ(0, FormatTextInto(buffer, 1, L"abc"));
    EXPECT_EQ(L'\0', buffer[0]);
}

}  // namespace

}  // namespace qortest
