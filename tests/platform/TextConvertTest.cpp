#include "platform/TextConvert.h"

#include <gtest/gtest.h>

namespace qortest {

namespace {

TEST(TextConvert, ThreadCodePageIs936UnderTheTestLocale) {
    // The harness runs Wine with a Chinese locale so the logs' texts survive the ANSI code page.
    EXPECT_EQ(936u, ::GetACP());
    std::string ansi = qor::ToAnsi(L"\u7a0b\u5e8f");  // 程序
    EXPECT_EQ(std::string("\xB3\xCC\xD0\xF2"), ansi);
    EXPECT_EQ(L"\u7a0b\u5e8f", qor::FromAnsi(ansi));
}

TEST(TextConvert, Utf8RoundTripKeepsCharactersOutsideTheBasicPlane) {
    std::wstring text = L"a\u00e9\u4e2d\U0001F600";
    std::string utf8 = qor::ToUtf8(text);
    EXPECT_EQ(std::string("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), utf8);
    EXPECT_EQ(text, qor::FromUtf8(utf8));
    EXPECT_EQ(std::string(), qor::ToUtf8(L""));
}

}  // namespace

}  // namespace qortest
