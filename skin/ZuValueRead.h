// Readers for attribute values of the toolkit's XML. The documents are hand-written and loose, so
// a value never fails: it reads as far as its grammar allows and gives 0 for what it cannot read.
#pragma once
#include <windows.h>

namespace ZuRead {

// An unset colour: all bits set, the value GDI calls CLR_INVALID (qor::FillSolid fills nothing
// with it).
constexpr COLORREF kNoColour = CLR_INVALID;

// Blanks and tabs, an optional sign, decimal digits; stops at the first other character; no
// digits gives 0.
int Decimal(const char* text);
// Any number of hexadecimal digits; any other character makes the whole number 0.
unsigned Hex(const char* text);
// RRGGBB, pair by pair; a pair with a non-hexadecimal character gives 0 for that component.
COLORREF Colour(const char* text);

}  // namespace ZuRead
