/*
 * Maps class names to styles in one process-wide table. Each load resets the table to the default
 * style under the empty name, then adds the classes of the document, so lookups have a fallback
 * even after a failed parse. References returned by GetStyle point into the table and end with the
 * next load.
 */
#include "skin/ZuStyleTable.h"

#include <tinyxml.h>

#include "skin/ZuResource.h"

std::unordered_map<std::string, ZuStyle>& ZuStyleTable::Table() {
    static std::unordered_map<std::string, ZuStyle> table;
    return table;
}

void ZuStyleTable::Reset() {
    auto& table = Table();
    table.clear();
    table.emplace(std::string(), ZuStyle());
}

int ZuStyleTable::LoadStyles(int resourceId) {
    // A missing document reads as empty text, which does not parse: the table ends up empty.
    std::string text;
    ZuResource::Load(L"xml", resourceId, text);
    return LoadStylesFromText(text);
}

int ZuStyleTable::LoadStylesFromText(const std::string& document) {
    Reset();
    TiXmlDocument xml;
    const TiXmlElement* root = ZuXml::ParseRoot(xml, document, "style");
    if (!root) return 0;
    auto& table = Table();
    for (const TiXmlElement* e = root->FirstChildElement("class"); e; e = e->NextSiblingElement("class")) {
        const char* name = ZuXml::FindNameAttribute(e);
        if (!name) continue;
        auto inserted = table.emplace(name, ZuStyle());
        // The entry is created before its attributes are read, so a repeated name is dropped whole
        // and never merged into the first.
        if (!inserted.second) continue;  // the first definition wins
        inserted.first->second.LoadFromXml(e);
    }
    return 1;
}

const ZuStyle& ZuStyleTable::GetStyle(const std::string& name) {
    auto& table = Table();
    auto found = table.find(name);
    if (found != table.end()) return found->second;
    found = table.find(std::string());
    // Covers a lookup made before the first load, when Reset has not yet stored the default.
    if (found == table.end()) found = table.emplace(std::string(), ZuStyle()).first;
    return found->second;
}
