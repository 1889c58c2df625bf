#include "skin/window/ZuToolkitLook.h"

namespace zu {
namespace {

// Until the toolkit's tables are wired in: default style, no skins, the GUI font, no strings.
class ToolkitLook : public LookSource {
public:
    Look LookOf(const std::string&) override { return Look{}; }
    bool SkinExists(const std::string&) override { return false; }
    void DrawSkin(const std::string&, HDC, const RECT&, int) override {}
    SIZE SkinSize(const std::string&) override { return SIZE{0, 0}; }
    bool SkinIgnoresState(const std::string&) override { return true; }
    HFONT FontById(unsigned) override { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }
    const std::wstring* StringById(int) override { return nullptr; }
};

}  // namespace

LookSource& ToolkitLookSource() {
    static ToolkitLook source;
    return source;
}

}  // namespace zu
