// The "pos" attribute: up to four comma-separated items x1, y1, x2, y2, each resolved against a
// span of the container. "|" anchors an item at the span's centre, "-" at its far edge.
#pragma once

namespace ZuPosition {

struct PosItem {
    bool center = false;   // the item began with "|"
    bool farEdge = false;  // a "-" followed, or began the item
    int value = 0;
};

struct PosList {
    int count = 0;  // 0, 2 or 4 after parsing; 1 or 3 items leave 0 but keep their slots
    PosItem items[4];
};

// Parses a non-empty value into `list` and returns true; an empty or null value returns false and
// leaves `list` as it was.
bool ParsePosList(const char* text, PosList& list);

// The coordinate an item names within the span (start, size).
int ResolvePosItem(const PosItem& item, int start, int size);

}  // namespace ZuPosition
