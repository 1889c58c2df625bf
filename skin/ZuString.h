// The toolkit's string table: texts by number, read from the strings document.
#pragma once
#include <string>
#include <unordered_map>

class ZuString {
public:
    // Empties the table and fills it from the "xml" resource with that id. Nonzero when a document
    // with the root "string" was found and read.
    static int LoadStrings(int resourceId);
    // The same from document text (UTF-8).
    static int LoadStringsFromText(const std::string& document);
    // The text under `id`; null when there is none.
    static const std::wstring* GetString(int id);

private:
    static std::unordered_map<int, std::wstring>& Table();
};
