#include "run/CommandLine.h"

#include <windows.h>
#include <shlwapi.h>

namespace qor {

int g_firstInstance = 0;
int g_secondInstance = 0;

void CommandLine::Store(const std::wstring& name, const std::wstring& value) {
    // A later occurrence replaces the value; the first spelling of the name stays as the key.
    switches_[name] = value;
}

bool CommandLine::Parse(const wchar_t* text) {
    if (!text) return false;
    raw_ = text;

    enum class State { Between, NameStart, Name, ValueStart, Value };
    auto isMark = [](wchar_t c) { return c == L'-' || c == L'/'; };
    auto isEnd = [](wchar_t c) { return c == L' ' || c == L'\0'; };

    // The terminating NUL takes part in the scan like any other character, so a piece that is
    // still open when the text ends is finished (or dropped) by the same rules.
    const wchar_t* s = raw_.c_str();
    const size_t last = raw_.size();
    State state = State::Between;
    bool quoted = false;
    size_t nameStart = 0, valueStart = 0;
    std::wstring name;

    for (size_t i = 0; i <= last; ++i) {
        const wchar_t c = s[i];
        switch (state) {
            case State::Between:
                if (quoted) {
                    if (c == L'"') quoted = false;
                } else if (isMark(c)) {
                    state = State::NameStart;
                } else if (c == L'"') {
                    quoted = true;
                }
                break;
            case State::NameStart:
                nameStart = i;
                state = State::Name;
                break;
            case State::Name:
                if (isEnd(c)) {
                    Store(raw_.substr(nameStart, i - nameStart), std::wstring());
                    state = State::Between;
                } else if (c == L':') {
                    name = raw_.substr(nameStart, i - nameStart);
                    state = State::ValueStart;
                }
                break;
            case State::ValueStart:
                if (c == L'"') {
                    // The character after an opening quote belongs to the value unexamined, so -a:""
                    // gives a value of one quote. When that character is the end, nothing is stored.
                    quoted = true;
                    valueStart = i + 1;
                    ++i;
                    state = State::Value;
                } else if (isEnd(c)) {
                    Store(name, std::wstring());
                    state = State::Between;
                } else {
                    valueStart = i;
                    state = State::Value;
                }
                break;
            case State::Value:
                if (isEnd(c) || (quoted && c == L'"')) {
                    Store(name, raw_.substr(valueStart, i - valueStart));
                    quoted = false;
                    state = State::Between;
                }
                break;
        }
    }
    return true;
}

bool CommandLine::HasSwitch(const std::wstring& name) const { return switches_.count(name) != 0; }

std::wstring CommandLine::GetValue(const std::wstring& name) const {
    auto it = switches_.find(name);
    return it == switches_.end() ? std::wstring() : it->second;
}

int CommandLine::ReadNumber(const std::wstring& value) { return ::StrToIntW(value.c_str()); }

int CommandLine::GetFeatureId(const std::wstring& name) const {
    std::wstring value = GetValue(name);
    return value.empty() ? 1 : ReadNumber(value);
}

void SplitInstanceNumbers(const std::wstring& value, int* first, int* second) {
    size_t amp = value.find(L'&');
    if (amp == std::wstring::npos) {
        *first = 0;
        *second = CommandLine::ReadNumber(value);
    } else {
        *first = CommandLine::ReadNumber(value.substr(0, amp));
        *second = CommandLine::ReadNumber(value.substr(amp + 1));
    }
}

void SetInstanceNumbers(const CommandLine& switches) {
    if (switches.HasSwitch(L"qorinit"))
        SplitInstanceNumbers(switches.GetValue(L"qorinit"), &g_firstInstance, &g_secondInstance);
}

}  // namespace qor
