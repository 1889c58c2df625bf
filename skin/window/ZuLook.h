// What window objects need from the style, skin, string and font tables, in the shapes the
// window code uses. Keeps the windows independent of how those tables store things.
#pragma once
#include <windows.h>

#include <string>

#include "skin/ZuValueRead.h"

namespace ZuLook {

// A style class's settings as windows read them.
struct Look {
    COLORREF bg = ZuRead::kNoColour;
    COLORREF bgHover = ZuRead::kNoColour;
    COLORREF text = ZuRead::kNoColour;
    COLORREF textHover = ZuRead::kNoColour;
    COLORREF textDisabled = 0xCCCCCC;
    UINT textMode = DT_SINGLELINE | DT_BOTTOM;
    HFONT font = nullptr;
    HFONT hoverFont = nullptr;
    int xMargin = 0;
    int yMargin = 0;
    int spacing = 0;
    int lineSpacing = 20;
    UINT cursor = 32512;  // IDC_ARROW
    std::string skin;
};

// The style class of that name, or the default style.
Look LookOf(const std::string& className);
// Style rule for repainting on hover and push: a state-dependent skin, or any hover setting.
bool LookRepaintsOnState(const Look& look);

bool SkinExists(const std::string& name);
// Draws nothing when there is no skin of that name.
void DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state);
// (0, 0) without a skin.
SIZE SkinSize(const std::string& name);

HFONT FontById(unsigned id);
HFONT DefaultFont();

// Null when the string table has no such id.
const std::wstring* StringById(int id);

// Where the lookups above get their answers: the toolkit's tables unless a test puts its own
// tables in place. Returns the previous source.
class LookSource {
public:
    virtual ~LookSource() = default;
    virtual Look LookOf(const std::string& className) = 0;
    virtual bool SkinExists(const std::string& name) = 0;
    virtual void DrawSkin(const std::string& name, HDC dc, const RECT& rect, int state) = 0;
    virtual SIZE SkinSize(const std::string& name) = 0;
    virtual bool SkinIgnoresState(const std::string& name) = 0;
    virtual HFONT FontById(unsigned id) = 0;
    virtual const std::wstring* StringById(int id) = 0;
};
LookSource* SetLookSource(LookSource* source);
LookSource& CurrentLookSource();

}  // namespace ZuLook
