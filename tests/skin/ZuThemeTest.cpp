// The visual-style binding takes its functions only from a library the process already has, and
// never loads it: a program without visual styles must keep the classic look.
#include "skin/ZuTheme.h"

#include <gtest/gtest.h>

#include "platform/UniqueHandle.h"

namespace qortest {

namespace {

TEST(ZuTheme, BindsOnlyToALibraryTheProcessAlreadyHas) {
    if (::GetModuleHandleW(L"uxtheme.dll")) GTEST_SKIP() << "the test program already has the library";
    const ZuTheme::Api none = ZuTheme::Loaded();
    EXPECT_FALSE(none.CanDraw());
    EXPECT_EQ(nullptr, none.setWindowTheme);
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"uxtheme.dll")) << "asking must not load the library";

    qor::UniqueLibrary library(::LoadLibraryW(L"uxtheme.dll"));
    ASSERT_TRUE(library);
    const ZuTheme::Api api = ZuTheme::Loaded();
    EXPECT_TRUE(api.CanDraw());
    EXPECT_NE(nullptr, api.closeThemeData);
    EXPECT_NE(nullptr, api.drawThemeBackground);
    EXPECT_NE(nullptr, api.setWindowTheme);
    // Null where no visual style is active; closed through the library otherwise.
    ZuTheme::UniqueTheme theme(api.openThemeData(nullptr, L"BUTTON"));
}

}  // namespace

}  // namespace qortest
