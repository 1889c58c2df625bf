#include "skin/ZuBmpPool.h"

ZuBmpPool& ZuBmpPool::Instance() {
    static ZuBmpPool pool;
    return pool;
}

HBITMAP ZuBmpPool::GetBitmap(int id) {
    auto& bitmaps = Instance().bitmaps_;
    auto found = bitmaps.find(id);
    if (found != bitmaps.end()) return found->second.Get();
    // A DIB section keeps the resource's depth: alpha mode depends on 32-bit pixels surviving.
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap) bitmaps.emplace(id, qor::UniqueBitmap(bitmap));
    return bitmap;
}
