// The switches the host component starts us with (-install:7 -show:590, -update, -qorinit:3&12).
#pragma once
#include <map>
#include <string>

namespace qor {

class CommandLine {
public:
    bool Parse(const wchar_t* text);
    bool HasSwitch(const std::wstring& name) const;
    std::wstring GetValue(const std::wstring& name) const;
    const std::wstring& RawText() const { return raw_; }

private:
    struct FoldLess {  // ASCII letters fold; every other character compares exactly
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    std::wstring raw_;
    std::map<std::wstring, std::wstring, FoldLess> switches_;
};

// The two process-wide instance numbers from "qorinit"; written once on the main thread
// before any worker thread starts.
extern int g_firstInstance;
extern int g_secondInstance;

}  // namespace qor
