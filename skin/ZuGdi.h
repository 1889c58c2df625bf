// Owning and restoring guards for the GDI objects that the toolkit's painting creates.
#pragma once
#include <windows.h>

#include "platform/GdiGuards.h"
#include "platform/UniqueHandle.h"

namespace ZuGdi {

using UniqueObject = qor::GdiObject<HGDIOBJ>;  // pens, brushes, bitmaps, fonts, regions
struct MemoryDcTraits {
    using Type = HDC;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::DeleteDC(h); }
};
using UniqueMemoryDc = qor::UniqueHandle<MemoryDcTraits>;

// Selects an object into a device context and selects the previous one back on destruction.
using SelectGuard = qor::SelectGuard;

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
