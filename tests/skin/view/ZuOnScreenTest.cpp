// Holds the update dialog on the display for a real screenshot taken from outside (see
// screen_shot.sh); skipped unless QOR_SKINVIEW_SHOT names the file to report the frame's place in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/skin/view/ViewTestSupport.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

TEST(ZuDialogOnScreen, HoldsTheUpdateDialogForAScreenshot) {
    const char* report = std::getenv("QOR_SKINVIEW_SHOT");
    if (!report || !*report) GTEST_SKIP() << "run by screen_shot.sh";
    LoadTables();
    TestDialog dialog(1);
    MouseAtScreen(POINT{1, 1});
    HWND frame = dialog.Show();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(dialog.View().SetTextOf(100, L"会员特权 - 功能启用"));
    ASSERT_TRUE(dialog.View().SetIntAttributeOf(102, "value", 60));
    Pump(&dialog, 300);

    Bitmap printed(490, 325);
    ::SendMessageW(dialog.View().Hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(printed.Dc()), PRF_CLIENT);
    ASSERT_FALSE(SaveShot(printed, "skinview_screen_print.png").empty());

    const RECT r = WindowRect(frame);
    FILE* out = _wfopen(qortest::WindowsPath(report).c_str(), L"w");
    ASSERT_NE(nullptr, out);
    std::fprintf(out, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::fclose(out);
    Pump(&dialog, 4000);  // the screenshot is taken meanwhile
}

}  // namespace

}  // namespace qortest
