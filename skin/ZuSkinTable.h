// The toolkit's skins by name, read from the skins document. The table owns its skin objects.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "skin/painters/CZuSkinBase.h"

class ZuSkinTable {
public:
    // Destroys every skin, then reads the "xml" resource with that id. Nonzero when a document
    // with the root "skins" was found and read.
    static int LoadSkins(int resourceId);
    static int LoadSkinsFromText(const std::string& document);
    // The skin registered under `name` (exact case), or null.
    static CZuSkinBase* GetSkin(const std::string& name);
    // A new, empty skin of the kind named by an element name (exact case); null when unknown.
    static std::unique_ptr<CZuSkinBase> CreateSkin(const char* kind);

private:
    static std::unordered_map<std::string, std::unique_ptr<CZuSkinBase>>& Table();
};
