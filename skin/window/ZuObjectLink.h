// The toolkit's common object base, as the window classes see it.
#pragma once
#include <windows.h>

class TiXmlElement;

class CZuObject {
public:
    virtual ~CZuObject() = default;
    virtual bool MatchesTag(const char* tag) const = 0;
    virtual const char* GetTagName() const = 0;
    virtual bool LoadFromXml(const TiXmlElement* element) = 0;
    virtual HRESULT ApplyAttribute(const char*, const char*, bool) { return E_FAIL; }
};
