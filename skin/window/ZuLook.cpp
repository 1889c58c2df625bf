/*
 * Answers style, skin, font and string lookups by passing them to one current source, which is the
 * toolkit's own until SetLookSource installs another. The pointer is read afresh on each lookup,
 * so a swap shows at the next one. It is not owned here, so an installed source must stay alive
 * until it is replaced.
 */
#include "skin/window/ZuLook.h"

#include "skin/window/ZuToolkitLook.h"

namespace ZuLook {
namespace {

LookSource*& Source() {
    static LookSource* source = nullptr;
    return source;
}

}  // namespace

LookSource* SetLookSource(LookSource* source) {
    LookSource* old = Source();
    Source() = source;
    return old;
}

LookSource& CurrentLookSource() {
    LookSource* source = Source();
    return source ? *source : ToolkitLookSource();
}

Look LookOf(const std::string& className) { return CurrentLookSource().LookOf(className); }

bool LookRepaintsOnState(const Look& look) {
    LookSource& source = CurrentLookSource();
    // A skin that is missing or ignores state does not settle the answer; the hover settings below
    // can still ask for a repaint.
    if (!look.skin.empty() && source.SkinExists(look.skin) && !source.SkinIgnoresState(look.skin))
        return true;
    return look.textHover != ZuRead::kNoColour || look.hoverFont != nullptr ||
           look.bgHover != ZuRead::kNoColour;
}

bool SkinExists(const std::string& name) { return !name.empty() && CurrentLookSource().SkinExists(name); }

void DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state) {
    if (!name.empty()) CurrentLookSource().DrawSkin(name, dc, rect, state);
}

SIZE SkinSize(const std::string& name) {
    if (name.empty()) return SIZE{0, 0};
    return CurrentLookSource().SkinSize(name);
}

// Only the low 16 bits of the id reach the source, so 0x10005 asks for font 5.
HFONT FontById(unsigned id) { return CurrentLookSource().FontById(id & 0xFFFF); }

HFONT DefaultFont() { return FontById(0); }

const std::wstring* StringById(int id) { return CurrentLookSource().StringById(id); }

}  // namespace ZuLook
