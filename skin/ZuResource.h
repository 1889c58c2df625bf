// Access to the program's own resources: the toolkit's XML documents and PNG images.
#pragma once
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace ZuResource {

// Copies the resource of that type name ("xml", "png") and id from the program's module into
// `text`. False, with `text` left empty, when there is no such resource.
bool Load(const wchar_t* type, int id, std::string& text);

}  // namespace ZuResource

namespace ZuXml {

// Parses a toolkit document (UTF-8) and returns its first top-level element when that is named
// exactly `rootName`; null for a document that does not parse or has another root.
const TiXmlElement* ParseRoot(TiXmlDocument& document, const std::string& text, const char* rootName);
// The value of the element's first attribute whose name is "name" in any case; null when none.
const char* FindNameAttribute(const TiXmlElement* element);

}  // namespace ZuXml
