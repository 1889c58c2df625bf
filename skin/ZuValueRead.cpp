/*
 * Converts attribute text to numbers and colours without reporting errors. The three readers
 * differ in how they treat a bad character: one stops there, one discards the number, one discards
 * a single colour component.
 */
#include "skin/ZuValueRead.h"

namespace ZuRead {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int Decimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;  // as StrToIntA: hand-written values may be spaced
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Unsigned arithmetic wraps instead of overflowing on absurdly long numbers.
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<unsigned>(*p - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

unsigned Hex(const char* text) {
    if (!text) return 0;
    unsigned value = 0;
    for (const char* p = text; *p; ++p) {
        int digit = HexDigit(*p);
        if (digit < 0) return 0;
        // Beyond eight digits the top ones are shifted out: 123456789 gives 0x23456789.
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    return value;
}

COLORREF Colour(const char* text) {
    if (!text) return 0;
    unsigned parts[3] = {0, 0, 0};
    const char* p = text;
    for (unsigned& part : parts) {
        unsigned value = 0;
        bool bad = false;
        // A bad pair is still consumed in full, which keeps the next pair aligned: FFG180 gives
        // 255, 0, 128. A lone last digit counts as its own value, so FF8 gives 255, 8, 0.
        for (int i = 0; i < 2 && *p; ++i, ++p) {
            int digit = HexDigit(*p);
            if (digit < 0) bad = true;
            value = (value << 4) | static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        part = bad ? 0 : value;
    }
    return RGB(parts[0], parts[1], parts[2]);
}

}  // namespace ZuRead
