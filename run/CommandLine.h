// The switches the host component starts us with (-install:7 -show:590, -update, -qorinit:3&12).
#pragma once
#include <map>
#include <string>

#include "platform/AsciiFold.h"

namespace qor {

class CommandLine {
public:
    // Adds the switches found in `text` to the table (which is not emptied first) and keeps a
    // copy of the text. Never fails on content; false only for a null text, which changes nothing.
    bool Parse(const wchar_t* text);
    bool HasSwitch(const std::wstring& name) const;
    // The switch's value; empty when the switch is absent or was given without one.
    std::wstring GetValue(const std::wstring& name) const;
    const std::wstring& RawText() const { return raw_; }
    size_t Count() const { return switches_.size(); }

    // The decimal number at the start of a value, 0 when it does not start with one.
    static int ReadNumber(const std::wstring& value);
    // A feature id switch ("install", "update"): its number, 1 when given without a value.
    int GetFeatureId(const std::wstring& name) const;

private:
    void Store(const std::wstring& name, const std::wstring& value);

    std::wstring raw_;
    std::map<std::wstring, std::wstring, AsciiFoldLess> switches_;  // ASCII letters fold
};

// The two process-wide instance numbers from "qorinit"; written once on the main thread
// before any worker thread starts.
extern int g_firstInstance;
extern int g_secondInstance;

// Splits a "qorinit" value such as 3&12: the number before the first ampersand, and the one after
// it (the whole value when there is no ampersand, so 5 gives 0 and 5).
void SplitInstanceNumbers(const std::wstring& value, int* first, int* second);
// Sets g_firstInstance and g_secondInstance when the switches hold "qorinit".
void SetInstanceNumbers(const CommandLine& switches);

}  // namespace qor
