/*
 * Reads a position attribute into anchored offsets, then turns each offset into a coordinate once
 * the container's span is known.
 */
#include "skin/window/ZuPosition.h"

#include "skin/ZuValueRead.h"

namespace ZuPosition {

bool ParsePosList(const char* text, PosList& list) {
    if (!text || !*text) return false;
    list.count = 0;
    const char* p = text;
    while (*p && list.count < 4) {
        PosItem& item = list.items[list.count++];
        item = PosItem{};
        if (*p == '|') {
            item.center = true;
            ++p;
        }
        // The minus is taken off and kept as a flag, because "-0" must still mean the far edge.
        if (*p == '-') {
            item.farEdge = true;
            ++p;
        }
        item.value = ZuRead::Decimal(p);
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    if (list.count != 2 && list.count != 4) list.count = 0;
    return true;
}

// With start 10 and size 100, "|-20" gives 10 + 50 - 20 = 40, and "-20" gives 10 + 100 - 20 = 90.
int ResolvePosItem(const PosItem& item, int start, int size) {
    if (item.center) return start + size / 2 + (item.farEdge ? -item.value : item.value);
    if (item.farEdge) return start + size - item.value;
    return start + item.value;
}

}  // namespace ZuPosition
