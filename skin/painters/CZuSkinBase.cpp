/*
 * Feeds an element's attributes to the virtual ApplyAttribute and maps window states to positions
 * in an image strip.
 */
#include "skin/painters/CZuSkinBase.h"

#include <cstring>
#include <tinyxml.h>

int CZuSkinBase::SubImageForState(int state) {
    // All bits of -1 are set, so after the mask tests it would count as disabled.
    if (state == -1) return -1;
    if (state & ZU_STATE_DISABLED) return 3;
    if (state & ZU_STATE_PUSHED) return 2;
    if (state & ZU_STATE_HOVER) return 1;
    return 0;
}

bool CZuSkinBase::MatchesTag(const char* tag) const { return tag && std::strcmp(tag, GetTagName()) == 0; }

bool CZuSkinBase::LoadFromXml(const TiXmlElement* element) {
    if (!element) return false;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        ApplyAttribute(a->Name(), a->Value(), true);
    return true;
}
