// A skin: a named decoration that paints a window's rectangle in the window's state.
//   The state is the window's state word (0x01 hover, 0x02 pushed, 0x10 disabled), which some
//   kinds read as bits and others as a sub-image index; -1 means the whole image.
#pragma once
#include <windows.h>

#include "skin/ZuObject.h"

class CZuSkinBase : public CZuObject {
public:
    bool MatchesTag(const char* tag) const override;
    // Passes every attribute, in document order, to ApplyAttribute with loading set.
    bool LoadFromXml(const TiXmlElement* element) override;

    virtual void Draw(HDC dc, const RECT& rect, int state) = 0;
    // Natural size; 0 in a direction where the skin has none.
    virtual SIZE GetSkinSize() = 0;
    // True when the skin paints the same in every state.
    virtual bool IgnoreState() = 0;
};
