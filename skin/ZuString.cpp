/*
 * Keeps one process-wide map of numbered texts, filled from an XML document and read by lookup.
 * Loading from a resource only fetches the text and passes it on. The map is cleared before
 * parsing, so a failed load leaves it empty and drops the old entries. Pointers returned by
 * lookups point into the map and end with the next load.
 */
#include "skin/ZuString.h"

#include <cstring>
#include <tinyxml.h>

#include "platform/TextConvert.h"
#include "skin/ZuResource.h"
#include "skin/ZuValueRead.h"

std::unordered_map<int, std::wstring>& ZuString::Table() {
    static std::unordered_map<int, std::wstring> table;
    return table;
}

int ZuString::LoadStrings(int resourceId) {
    // A missing document reads as empty text, which does not parse: the table ends up empty.
    std::string text;
    ZuResource::Load(L"xml", resourceId, text);
    return LoadStringsFromText(text);
}

int ZuString::LoadStringsFromText(const std::string& document) {
    auto& table = Table();
    table.clear();
    TiXmlDocument xml;
    const TiXmlElement* root = ZuXml::ParseRoot(xml, document, "string");
    if (!root) return 0;
    for (const TiXmlElement* s = root->FirstChildElement("s"); s; s = s->NextSiblingElement("s")) {
        const char* idText = s->Attribute("id");
        if (!idText) continue;
        int id = ZuRead::Decimal(idText);
        if (table.count(id)) continue;  // the first definition wins
        // An entry without content is still stored, as an empty text, so GetString returns a
        // pointer for it and not null.
        const TiXmlNode* content = s->FirstChild();
        const char* value = content ? content->Value() : "";
        table.emplace(id, qor::FromUtf8(value ? value : ""));
    }
    return 1;
}

const std::wstring* ZuString::GetString(int id) {
    auto& table = Table();
    auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}
