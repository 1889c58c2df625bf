#include "skin/ZuTheme.h"

namespace ZuTheme {
namespace {

template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

Api Loaded() {
    Api api;
    HMODULE module = ::GetModuleHandleW(L"uxtheme.dll");
    if (!module) return api;
    api.setWindowTheme = Bind<decltype(api.setWindowTheme)>(module, "SetWindowTheme");
    const auto open = Bind<decltype(api.openThemeData)>(module, "OpenThemeData");
    const auto close = Bind<decltype(api.closeThemeData)>(module, "CloseThemeData");
    const auto draw = Bind<decltype(api.drawThemeBackground)>(module, "DrawThemeBackground");
    if (open && close && draw) {
        api.openThemeData = open;
        api.closeThemeData = close;
        api.drawThemeBackground = draw;
    }
    return api;
}

void ThemeTraits::Close(Type theme) noexcept {
    // A theme handle comes only from a loaded library; should it have gone since, there is
    // nothing left to close it with.
    const Api api = Loaded();
    if (api.closeThemeData) api.closeThemeData(theme);
}

}  // namespace ZuTheme
