// The common base of everything the skin toolkit reads from its XML: window objects, style
// classes and skins. Attributes arrive one by one, in document order; a derived class offers each
// to its base first and handles it itself only when the base does not know it.
#pragma once
#include <windows.h>

class TiXmlElement;

class CZuObject {
public:
    virtual ~CZuObject() = default;
    // True when `tag` is exactly this class's tag name.
    virtual bool MatchesTag(const char* tag) const = 0;
    virtual const char* GetTagName() const = 0;
    virtual bool LoadFromXml(const TiXmlElement* element) = 0;
    // Non-negative for a known attribute, a failure code otherwise. `loading` is set while the
    // object is being read from its element, clear for changes at run time.
    virtual HRESULT ApplyAttribute(const char*, const char*, bool) { return E_FAIL; }
};
