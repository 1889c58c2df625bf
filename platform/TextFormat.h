// printf-style UTF-16 text through the C run-time's own wide formatter, where %s (like %ls) takes a
// wide string and %hs a narrow one. (mingw's C99 swprintf would read %s as narrow.)
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

namespace qor {

// The whole text; empty for a null format or one the run-time cannot apply.
std::wstring FormatText(const wchar_t* format, ...);

// Into `buffer` of `size` units (at least 1): a longer text is cut to size - 1 units, and the buffer
// is always terminated. Allocates nothing, so the crash filter can use it. Answers how many units of
// text the buffer holds: all that were formatted (a NUL formatted into the text counts), or those
// before the first NUL of a cut text. A null format gives the empty text.
int FormatTextInto(wchar_t* buffer, size_t size, const wchar_t* format, ...);
int FormatTextIntoV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

}  // namespace qor
