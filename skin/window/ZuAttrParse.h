// Value readers for layout attributes. Layout files are hand-written and loose, so these never
// fail: they read what they can, the way the rest of the toolkit does.
#pragma once
#include <windows.h>

namespace zu {

// Optional sign, decimal digits, stop at the first other character; no digits gives 0.
int ReadDecimal(const char* text);
// Six hex digits RRGGBB, pair by pair; a pair with a non-hex character reads as 0.
COLORREF ReadColour(const char* text);
// Any number of hex digits; any other character makes the whole number 0.
unsigned ReadHex(const char* text);

constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);

}  // namespace zu
