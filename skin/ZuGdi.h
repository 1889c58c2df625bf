// Owning and restoring guards for the GDI objects that the toolkit's painting creates.
#pragma once
#include <windows.h>

#include "platform/UniqueHandle.h"

namespace ZuGdi {

struct ObjectTraits {  // pens, brushes, bitmaps, fonts, regions
    using Type = HGDIOBJ;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteObject(h); }
};
struct MemoryDcTraits {
    using Type = HDC;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteDC(h); }
};
using UniqueObject = qor::UniqueHandle<ObjectTraits>;
using UniqueMemoryDc = qor::UniqueHandle<MemoryDcTraits>;

// Selects an object into a device context and selects the previous one back on destruction.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() {
        if (old_) ::SelectObject(dc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Narrows the clipping of a device context to a rectangle and puts the previous clipping back.
class ClipGuard {
public:
    ClipGuard(HDC dc, const RECT& rect);
    ~ClipGuard();
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    HDC dc_;
    UniqueObject saved_;
    bool hadClip_ = false;
};

}  // namespace ZuGdi
