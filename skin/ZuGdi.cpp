/*
 * Saves a device context's clip region, narrows the clipping, and selects the saved region back
 * when the guard goes.
 */
#include "skin/ZuGdi.h"

namespace ZuGdi {

ClipGuard::ClipGuard(HDC dc, const RECT& rect) : dc_(dc) {
    saved_.Reset(::CreateRectRgn(0, 0, 0, 0));
    // GetClipRgn returns 1 when a clip region is set; if none was, the destructor selects null,
    // which removes clipping altogether.
    if (saved_) hadClip_ = ::GetClipRgn(dc, static_cast<HRGN>(saved_.Get())) == 1;
    ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
}

ClipGuard::~ClipGuard() { ::SelectClipRgn(dc_, hadClip_ ? static_cast<HRGN>(saved_.Get()) : nullptr); }

}  // namespace ZuGdi
