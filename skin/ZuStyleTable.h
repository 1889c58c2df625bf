// The toolkit's style classes by name, read from the style classes document.
#pragma once
#include <string>
#include <unordered_map>

#include "skin/ZuStyle.h"

class ZuStyleTable {
public:
    // Empties the table, puts the default style under "" and reads the "xml" resource with that
    // id. Nonzero when a document with the root "style" was found and read.
    static int LoadStyles(int resourceId);
    static int LoadStylesFromText(const std::string& document);
    // The style registered under `name` (exact case); the default style for any other name.
    static const ZuStyle& GetStyle(const std::string& name);

private:
    static std::unordered_map<std::string, ZuStyle>& Table();
    static void Reset();
};
