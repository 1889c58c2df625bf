// A skin: a named decoration that paints a window's rectangle in the window's state.
//   The state is the window's state word below, which some kinds read as bits and others as a
//   sub-image index; -1 means the whole image.
#pragma once
#include <windows.h>

#include "skin/ZuObject.h"

// A window's state word, also what its skin is drawn in.
enum : UINT {
    ZU_STATE_HOVER = 0x01,
    ZU_STATE_PUSHED = 0x02,
    ZU_STATE_CHECKED = 0x04,
    ZU_STATE_HIDDEN = 0x08,
    ZU_STATE_DISABLED = 0x10,
};

class CZuSkinBase : public CZuObject {
public:
    // The sub-image of a four-image strip for a state word: disabled 3, pushed 2, hover 1, else 0;
    // -1 stays -1.
    static int SubImageForState(int state);

    bool MatchesTag(const char* tag) const override;
    // Passes every attribute, in document order, to ApplyAttribute with loading set.
    bool LoadFromXml(const TiXmlElement* element) override;

    virtual void Draw(HDC dc, const RECT& rect, int state) = 0;
    // Natural size; 0 in a direction where the skin has none.
    virtual SIZE GetSkinSize() = 0;
    // True when the skin paints the same in every state.
    virtual bool IgnoreState() = 0;
};
