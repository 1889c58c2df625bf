/*
 * Compares tags exactly and feeds an element's attributes to the skin one by one, ignoring each
 * result, so an unknown attribute does not fail the load.
 */
#include "skin/CZuSkinBase.h"

#include <cstring>
#include <tinyxml.h>

bool CZuSkinBase::MatchesTag(const char* tag) const { return tag && std::strcmp(tag, GetTagName()) == 0; }

bool CZuSkinBase::LoadFromXml(const TiXmlElement* element) {
    if (!element) return false;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ApplyAttribute(a->Name(), a->Value(), true);
    return true;
}
