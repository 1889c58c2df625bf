/*
 * Draws a line across the window's rectangle with a pen whose style and width come from
 * attributes. A rectangle with no height gives a horizontal line, any other a slanted or vertical
 * one.
 */
#include "skin/window/CZuLine.h"

#include <cstring>

#include "platform/GdiGuards.h"

HRESULT CZuLine::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "style") == 0) {
        // The order matches the values of PS_SOLID (0) to PS_DASHDOTDOT (4), so the index is the
        // pen style: "dot" gives 2.
        static const char* const kStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
        for (int i = 0; i < 5; ++i) {
            if (value && std::strcmp(value, kStyles[i]) == 0) {
                penStyle_ = i;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    if (std::strcmp(name, "size") == 0) {
        penWidth_ = ZuRead::Decimal(value);
        return S_OK;
    }
    return E_FAIL;
}

void CZuLine::OnPaint(HDC dc) {
    COLORREF colour = bgColour_ != ZuRead::kNoColour ? bgColour_ : Style().bg;
    // Neither the line nor its style names a colour: draw in the current text colour.
    if (colour == ZuRead::kNoColour) colour = ::GetTextColor(dc);
    // GDI draws a CreatePen pen wider than one pixel as solid, so the dashed styles show only at
    // width 1.
    qor::UniquePen pen(::CreatePen(penStyle_, penWidth_, colour));
    if (!pen) return;
    qor::SelectGuard selected(dc, pen.Get());
    POINT previous;
    ::MoveToEx(dc, rect_.left, rect_.top, &previous);
    ::LineTo(dc, rect_.right, rect_.bottom);
    ::MoveToEx(dc, previous.x, previous.y, nullptr);
}
