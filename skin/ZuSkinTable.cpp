/*
 * Turns the skins document into a table of named skin objects. Each child of the root is made into
 * an empty skin by its element name, loaded from its attributes, and stored under its name
 * attribute. The table is shared by the whole process and takes no lock.
 */
#include "skin/ZuSkinTable.h"

#include <cstring>
#include <tinyxml.h>

#include "skin/ZuResource.h"
#include "skin/painters/CZuImageSkin.h"
#include "skin/painters/CZuPngSkin.h"
#include "skin/painters/CZuSkinButton.h"
#include "skin/painters/CZuSkinGradation.h"
#include "skin/painters/CZuSkinImgFrame.h"
#include "skin/painters/CZuSkinImgHorzExtend.h"

std::unordered_map<std::string, std::unique_ptr<CZuSkinBase>>& ZuSkinTable::Table() {
    // Built on the first call, so use does not depend on the order in which static objects are
    // initialised.
    static std::unordered_map<std::string, std::unique_ptr<CZuSkinBase>> table;
    return table;
}

std::unique_ptr<CZuSkinBase> ZuSkinTable::CreateSkin(const char* kind) {
    if (!kind) return nullptr;
    auto is = [kind](const char* name) { return std::strcmp(kind, name) == 0; };
    if (is("imglst")) return std::make_unique<CZuImageSkin>();
    if (is("imgframe")) return std::make_unique<CZuSkinImgFrame>();
    if (is("button")) return std::make_unique<CZuSkinButton>();
    if (is("imghorzex")) return std::make_unique<CZuSkinImgHorzExtend>();
    if (is("gradation")) return std::make_unique<CZuSkinGradation>();
    if (is("png")) return std::make_unique<CZuPngSkin>();
    return nullptr;
}

int ZuSkinTable::LoadSkins(int resourceId) {
    // A missing document reads as empty text, which does not parse: the table ends up empty.
    std::string text;
    ZuResource::Load(L"xml", resourceId, text);
    return LoadSkinsFromText(text);
}

int ZuSkinTable::LoadSkinsFromText(const std::string& document) {
    auto& table = Table();
    // Clearing comes before parsing, so pointers from an earlier GetSkin dangle after this even
    // when the new document is rejected.
    table.clear();
    TiXmlDocument xml;
    const TiXmlElement* root = ZuXml::ParseRoot(xml, document, "skins");
    if (!root) return 0;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = ZuXml::FindNameAttribute(e);
        // Only registered names count as taken: an element of unknown kind is skipped below
        // without claiming its name, and a later element may still use it.
        if (!name || table.count(name)) continue;  // the first definition of a name wins
        std::unique_ptr<CZuSkinBase> skin = CreateSkin(e->Value());
        if (!skin) continue;
        // The result is not consulted; the skin is registered with whatever attributes it
        // accepted.
        skin->LoadFromXml(e);
        table.emplace(name, std::move(skin));
    }
    // Reports that the root was read, even if no element yielded a skin.
    return 1;
}

// The table keeps ownership; the pointer is good until the next load clears it.
CZuSkinBase* ZuSkinTable::GetSkin(const std::string& name) {
    auto& table = Table();
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second.get();
}
