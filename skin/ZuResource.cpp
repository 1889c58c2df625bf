/*
 * Copies raw resource bytes out of the running module and parses toolkit XML from such text. The
 * two steps meet only in the string, so a caller can also parse text that came from elsewhere.
 */
#include "skin/ZuResource.h"

#include <windows.h>

#include <cstring>
#include <tinyxml.h>

namespace ZuResource {

bool Load(const wchar_t* type, int id, std::string& text) {
    text.clear();
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!info) return false;
    DWORD size = ::SizeofResource(module, info);
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    // LockResource gives a pointer into the loaded module, which needs no unlocking or freeing.
    if (!bytes) return false;
    // std::string keeps its own terminating NUL after the bytes.
    text.assign(static_cast<const char*>(bytes), size);
    return true;
}

}  // namespace ZuResource

namespace ZuXml {

const TiXmlElement* ParseRoot(TiXmlDocument& document, const std::string& text, const char* rootName) {
    // Parsing stops at the first NUL, so bytes after an embedded one are not read.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return nullptr;
    const TiXmlElement* root = document.FirstChildElement();
    if (!root || std::strcmp(root->Value(), rootName) != 0) return nullptr;
    // The element belongs to document, which the caller must keep alive while using it.
    return root;
}

const char* FindNameAttribute(const TiXmlElement* element) {
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        if (::_stricmp(a->Name(), "name") == 0) return a->Value();
    }
    return nullptr;
}

}  // namespace ZuXml
