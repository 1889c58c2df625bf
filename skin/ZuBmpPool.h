// Bitmaps from the program's resources, loaded once per id and shared by every skin.
#pragma once
#include <windows.h>

#include <unordered_map>

#include "platform/GdiGuards.h"

class ZuBmpPool {
public:
    // The bitmap resource with that id as a DIB section (its own depth kept), cached; null when
    // there is no such resource (nothing is cached, so a later call tries again).
    static HBITMAP GetBitmap(int id);

private:
    ZuBmpPool() = default;
    static ZuBmpPool& Instance();
    std::unordered_map<int, qor::UniqueBitmap> bitmaps_;
};
