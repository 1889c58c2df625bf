/*
 * Turns attribute text into numbers and colours without reporting errors: bad input shows up as 0
 * or as a partly read value. The colour and hex readers share one digit lookup, whose -1 marks a
 * character that is not a hex digit, while the decimal reader does its own scan.
 */
#include "skin/window/ZuAttrParse.h"

#include <cstring>

namespace zu {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int ReadDecimal(const char* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    unsigned value = 0;  // unsigned so that overlong input wraps instead of being undefined
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

COLORREF ReadColour(const char* text) {
    if (!text) return 0;
    const size_t length = strlen(text);
    unsigned channels[3] = {0, 0, 0};
    for (size_t pair = 0; pair < 3; ++pair) {
        const size_t at = pair * 2;
        const int high = at < length ? HexDigit(text[at]) : -1;
        const int low = at + 1 < length ? HexDigit(text[at + 1]) : -1;
        // A pair counts only when both its digits are present and valid, so "FF8" gives red 255
        // and leaves green and blue at 0.
        if (high >= 0 && low >= 0) channels[pair] = static_cast<unsigned>(high * 16 + low);
    }
    return RGB(channels[0], channels[1], channels[2]);
}

unsigned ReadHex(const char* text) {
    if (!text) return 0;
    unsigned value = 0;
    for (; *text; ++text) {
        const int d = HexDigit(*text);
        if (d < 0) return 0;
        value = value << 4 | static_cast<unsigned>(d);
    }
    return value;
}

}  // namespace zu
