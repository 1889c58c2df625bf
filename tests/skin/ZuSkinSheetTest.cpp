// Renders the program's skins, images, icon and style fonts into one PNG sheet in the build
// folder (skin-sheet.png beside this test's working directory), for a person to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextFormat.h"
#include "skin/ZuFontPool.h"
#include "skin/ZuPngPool.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "tests/support/Canvas.h"

namespace qortest {

namespace {

// A name the table does not hold draws nothing, so a missing skin shows as a gap in the sheet and
// not as a failed test.
void DrawSkin(const char* name, HDC dc, RECT rect, int state) {
    if (CZuSkinBase* skin = ZuSkinTable::GetSkin(name)) skin->Draw(dc, rect, state);
}

// A format of 0 stands for "use the style's own textMode", so a caller that wants fixed placement
// must pass non-zero flags. The rectangle is taken by value, which lets DrawTextW adjust it
// without touching the caller's copy.
void Text(HDC dc, const char* styleName, const std::wstring& text, RECT rect, UINT format = 0) {
    const ZuStyle& style = ZuStyleTable::GetStyle(styleName);
    HFONT font = style.font ? style.font : ZuFontPool::Instance().DefaultFont();
    // The previous font goes back into the DC at the end, so the style's or pool's font does not
    // stay selected after the call.
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, style.textColour == ZuRead::kNoColour ? RGB(0x33, 0x33, 0x33) : style.textColour);
    ::DrawTextW(dc, text.c_str(), -1, &rect, format ? format : style.textMode);
    ::SelectObject(dc, old);
}

TEST(ZuSkinSheet, RendersEverySkinOfTheProgram) {
    ASSERT_NE(0, ZuSkinTable::LoadSkins(60000));
    ASSERT_NE(0, ZuStyleTable::LoadStyles(60001));
    ASSERT_NE(0, ZuString::LoadStrings(60002));
    qortest::Canvas sheet(1000, 560, RGB(0x5A, 0x5F, 0x66));
    HDC dc = sheet.Dc();

    // The update dialog as its layout places things (header 30, footer 47).
    const int ox = 10, oy = 10;
    DrawSkin("frame_dlg_with_button", dc, RECT{ox, oy, ox + 490, oy + 325}, 0);
    DrawSkin("btn_sys_close_only", dc, RECT{ox + 450, oy + 1, ox + 482, oy + 19}, 0);
    if (HICON small = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0))) {
        ::DrawIconEx(dc, ox + 6, oy + 8, small, 16, 16, 0, nullptr, DI_NORMAL);
        ::DestroyIcon(small);
    }
    const std::wstring title = qor::FormatText(ZuString::GetString(1)->c_str(), L"远程协助");
    Text(dc, "title", title, RECT{ox + 27, oy + 9, ox + 400, oy + 27}, DT_SINGLELINE | DT_TOP);
    Text(dc, "", L"正在为您启用远程协助功能，请稍候...", RECT{ox + 19, oy + 40, ox + 470, oy + 60},
         DT_SINGLELINE | DT_TOP);
    DrawSkin("progress_bg", dc, RECT{ox + 19, oy + 68, ox + 471, oy + 85}, 0);
    DrawSkin("progress_pos", dc, RECT{ox + 21, oy + 70, ox + 21 + 280, oy + 83}, 0);
    Text(dc, "", L"62%", RECT{ox + 19, oy + 68, ox + 471, oy + 85}, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    DrawSkin("bg_content", dc, RECT{ox + 20, oy + 101, ox + 470, oy + 259}, 0);
    Text(dc, "bluelink", L"了解特权", RECT{ox + 320, oy + 295, ox + 400, oy + 315}, DT_SINGLELINE | DT_TOP);
    Text(dc, "bluelink", L"取消启用", RECT{ox + 400, oy + 295, ox + 480, oy + 315}, DT_SINGLELINE | DT_TOP);

    // Every skin on its own, in its states.
    const int rx = 520;
    for (int state = 0; state < 3; ++state)
        DrawSkin("btn_sys_close_only", dc, RECT{rx + state * 40, 14, rx + state * 40 + 32, 32}, state);
    const int buttonStates[] = {0x00, 0x01, 0x02, 0x10};
    for (int i = 0; i < 4; ++i) {
        RECT r{rx + i * 90, 44, rx + i * 90 + 80, 70};
        DrawSkin("normalbtn", dc, r, buttonStates[i]);
        Text(dc, "normalbtn", L"退出", r);
    }
    for (int i = 0; i < 3; ++i) {
        DrawSkin("progress_bg", dc, RECT{rx, 82 + i * 24, rx + 450, 99 + i * 24}, 0);
        DrawSkin("progress_pos", dc, RECT{rx + 2, 84 + i * 24, rx + 2 + (i + 1) * 110, 97 + i * 24}, 0);
    }
    DrawSkin("bg_remote", dc, RECT{rx, 160, rx + 450, 318}, 0);
    DrawSkin("bg_content", dc, RECT{rx, 330, rx + 450, 488}, 0);

    // The icon at its three sizes, and the style classes' fonts.
    int ix = ox;
    for (int size : {16, 32, 48}) {
        HICON icon = static_cast<HICON>(
            ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        EXPECT_NE(nullptr, icon) << size;
        if (icon) {
            ::DrawIconEx(dc, ix, 350, icon, size, size, 0, nullptr, DI_NORMAL);
            ::DestroyIcon(icon);
        }
        ix += size + 12;
    }
    int ty = 410;
    for (const char* style : {"title", "bluelink", "blue2link", "redlink", "link", "body"}) {
        Text(dc, style, std::wstring(style, style + strlen(style)) + L": 会员特权 升级失败，请稍候重试。",
             RECT{ox, ty, ox + 490, ty + 20}, DT_SINGLELINE | DT_TOP);
        ty += 22;
    }

    ASSERT_TRUE(SavePng(sheet, L"skin-sheet.png"));
    DWORD attributes = ::GetFileAttributesW(L"skin-sheet.png");
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes);
}

}  // namespace

}  // namespace qortest
