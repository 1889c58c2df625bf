/*
 * Adapts the toolkit's style, skin, font and string tables to the look source interface and keeps
 * no data of its own. Lookups go back to the tables each time, so there is no cached copy to
 * refresh when they change. A skin name without an entry is tolerated: it draws nothing, measures
 * (0, 0) and counts as ignoring state.
 */
#include "skin/window/ZuToolkitLook.h"

#include "skin/ZuFontPool.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"

namespace ZuLook {
namespace {

class ToolkitLook : public LookSource {
public:
    Look LookOf(const std::string& className) override {
        const ZuStyle& style = ZuStyleTable::GetStyle(className);
        // Copied field by field, so a setting added to Look keeps its default until it is also
        // copied here.
        Look look;
        look.bg = style.bgColour;
        look.bgHover = style.bgHoverColour;
        look.text = style.textColour;
        look.textHover = style.hoverColour;
        look.textDisabled = style.disabledColour;
        look.textMode = style.textMode;
        look.font = style.font;
        look.hoverFont = style.hoverFont;
        look.xMargin = style.xMargin;
        look.yMargin = style.yMargin;
        look.spacing = style.spacing;
        look.lineSpacing = style.lineSpacing;
        look.cursor = style.cursor;
        look.skin = style.skin;
        return look;
    }
    bool SkinExists(const std::string& name) override { return ZuSkinTable::GetSkin(name) != nullptr; }
    void DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state) override {
        if (CZuSkinBase* skin = ZuSkinTable::GetSkin(name)) skin->Draw(dc, rect, state);
    }
    SIZE SkinSize(const std::string& name) override {
        CZuSkinBase* skin = ZuSkinTable::GetSkin(name);
        return skin ? skin->GetSkinSize() : SIZE{0, 0};
    }
    bool SkinIgnoresState(const std::string& name) override {
        CZuSkinBase* skin = ZuSkinTable::GetSkin(name);
        return !skin || skin->IgnoreState();
    }
    HFONT FontById(unsigned id) override { return ZuFontPool::Instance().GetFont(id); }
    const std::wstring* StringById(int id) override { return ZuString::GetString(id); }
};

}  // namespace

LookSource& ToolkitLookSource() {
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static ToolkitLook source;
    return source;
}

}  // namespace ZuLook
