#include "platform/TextFormat.h"

#include <cstdio>
#include <cwchar>

namespace qor {

int FormatTextIntoV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    if (size == 0) return 0;
    const size_t room = size - 1;
    buffer[room] = L'\0';
    if (!format) {
        buffer[0] = L'\0';
        return 0;
    }
    // Answers -1 when the text is longer than `room`, having written `room` units and no terminator.
    const int n = _vsnwprintf(buffer, room, format, args);
    if (n < 0) return static_cast<int>(::wcsnlen(buffer, room));
    buffer[n] = L'\0';
    return n;
}

int FormatTextInto(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatTextIntoV(buffer, size, format, args);
    va_end(args);
    return n;
}

std::wstring FormatText(const wchar_t* format, ...) {
    if (!format) return std::wstring();
    va_list args;
    va_start(args, format);
    const int needed = _vscwprintf(format, args);
    va_end(args);
    std::wstring text;
    if (needed <= 0) return text;
    text.resize(static_cast<size_t>(needed));
    // The string's own terminator is the buffer's last unit.
    va_start(args, format);
    FormatTextIntoV(&text[0], text.size() + 1, format, args);
    va_end(args);
    return text;
}

}  // namespace qor
