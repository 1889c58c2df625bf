// The visual-style functions the toolkit uses, taken only from a visual-style library that the
// process already has (the program's manifest brings it in with the common controls). The toolkit
// never loads the library itself: without it the classic look is drawn and windows keep the
// system's own drawing.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include "platform/UniqueHandle.h"

namespace ZuTheme {

struct Api {
    // The drawing functions come together or not at all.
    decltype(&::OpenThemeData) openThemeData = nullptr;
    decltype(&::CloseThemeData) closeThemeData = nullptr;
    decltype(&::DrawThemeBackground) drawThemeBackground = nullptr;
    decltype(&::SetWindowTheme) setWindowTheme = nullptr;

    bool CanDraw() const { return openThemeData != nullptr; }
};

// What the library in the process offers at this moment; every member null without it.
Api Loaded();

// A theme handle, closed through the library when the handle goes.
struct ThemeTraits {
    using Type = HTHEME;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type theme) noexcept;
};
using UniqueTheme = qor::UniqueHandle<ThemeTraits>;

}  // namespace ZuTheme
