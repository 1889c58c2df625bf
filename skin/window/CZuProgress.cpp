/*
 * Draws a percentage bar in layers: a track, the percentage text, and a fill whose length comes
 * either from the stored range and value or, when indeterminate, from a moving block. Attributes
 * are stored as they arrive, and OnPaint has UpdateFraction put them in order before it draws
 * anything. The block lives in marquee_ and advances one step per paint, so its speed depends on
 * how often the control is repainted.
 */
#include "skin/window/CZuProgress.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/GdiGuards.h"
#include "platform/TextFormat.h"

namespace {

const COLORREF kOutline = RGB(0x70, 0x70, 0x70);
const COLORREF kFill = RGB(0x42, 0x61, 0x90);
const UINT kPercentFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

void FillBar(HDC dc, const RECT& r) {
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 2, 2);
    qor::FillSolid(dc, r, kFill);
}

}  // namespace

HRESULT CZuProgress::ApplyAttribute(const char* name, const char* value, bool loading) {
    const HRESULT hr = CZuWindow::ApplyAttribute(name, value, loading);
    if (SUCCEEDED(hr) || !name) return hr;
    if (std::strcmp(name, "bgskin") == 0)
        bgSkin_ = value ? value : "";
    else if (std::strcmp(name, "posskin") == 0)
        posSkin_ = value ? value : "";
    else if (std::strcmp(name, "min") == 0)
        min_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "max") == 0)
        max_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "value") == 0)
        value_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "showpercent") == 0)
        showPercent_ = ZuRead::Decimal(value);
    else if (std::strcmp(name, "progressbar") == 0)
        indeterminate_ = ZuRead::Decimal(value);
    else
        return E_FAIL;
    return S_OK;
}

SIZE CZuProgress::CalcSize(WPARAM wParam, SIZE size) {
    SIZE answer = CZuWindow::CalcSize(wParam, size);
    // The bar is as tall as its track, even a track that measures nothing.
    if (ZuLook::SkinExists(bgSkin_)) answer.cy = ZuLook::SkinSize(bgSkin_).cy;
    return answer;
}

CZuProgress::Fraction CZuProgress::UpdateFraction() {
    // An empty range answers 0 of 1, so Of never divides by zero; value_ is left unclamped here.
    if (max_ == min_) return Fraction{0, 1};
    uint32_t lo = static_cast<uint32_t>(min_), hi = static_cast<uint32_t>(max_),
             v = static_cast<uint32_t>(value_);
    // With min 100, max 0 and value 30, lo becomes 0 and hi 100, the stored limits are swapped
    // too, and the answer is 30 of 100.
    if (hi < lo) {
        std::swap(lo, hi);
        std::swap(min_, max_);
    }
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    value_ = static_cast<int32_t>(v);
    return Fraction{static_cast<uint64_t>(v - lo), static_cast<uint64_t>(hi - lo)};
}

void CZuProgress::ResetMarquee() {
    marquee_ = rect_;
    ::InflateRect(&marquee_, -2, -2);
    marquee_.right = marquee_.left;
    marqueeOrigin_ = marquee_.left;
    marqueeReset_ = 0;
}

// From zero width the block grows by 10 a step to 40, slides by 10 until its right edge passes the
// bar's, then stays pinned there while its left edge catches up, and starts again.
void CZuProgress::StepMarquee() {
    if (marqueeReset_) ResetMarquee();
    if (marquee_.right <= marqueeOrigin_ + 30) {
        marquee_.right += 10;
    } else if (marquee_.right <= rect_.right) {
        marquee_.left += 10;
        marquee_.right += 10;
    } else {
        marquee_.right = rect_.right;
        marquee_.left += 10;
        if (marquee_.left >= rect_.right) ResetMarquee();
    }
}

void CZuProgress::OnPaint(HDC dc) {
    DcTextState state(dc);
    PrepareDc(state);
    const bool hasBg = ZuLook::SkinExists(bgSkin_);
    const bool hasPos = ZuLook::SkinExists(posSkin_);

    const Fraction fraction = UpdateFraction();
    const std::wstring text = qor::FormatText(L"%d%%", fraction.Of(100));
    RECT part = rect_;
    {
        // The guard is declared after the pen, so it is destroyed first and the pen has left the
        // DC before it is deleted.
        qor::UniquePen pen(::CreatePen(PS_SOLID, 1, kOutline));
        qor::SelectGuard selectedPen(dc, pen.Get());

        if (hasBg)
            ZuLook::DrawSkin(bgSkin_, dc, rect_, 0);
        else
            ::RoundRect(dc, rect_.left, rect_.top, rect_.right, rect_.bottom, 2, 2);

        RECT whole = rect_;
        if (showPercent_) ::DrawTextW(dc, text.c_str(), -1, &whole, kPercentFormat);

        if (indeterminate_) {
            StepMarquee();
            FillBar(dc, marquee_);
        } else if (hasPos) {
            part.left += 2;
            part.right -= 2;
            // Centres the fill skin vertically: a bar 20 high and a skin 12 high give an inset of
            // 4 above and below.
            const int inset = (part.bottom - part.top - ZuLook::SkinSize(posSkin_).cy) / 2;
            part.top += inset;
            part.bottom -= inset;
            part.right = part.left + fraction.Of(part.right - part.left);
            ZuLook::DrawSkin(posSkin_, dc, part, 0);
        } else {
            ::InflateRect(&part, -2, -2);
            part.right = part.left + fraction.Of(part.right - part.left);
            FillBar(dc, part);
        }
    }

    if (showPercent_) {
        // The text is drawn again in the background colour, clipped to the filled part, so the
        // digits stay readable where the fill has covered the first drawing.
        const RECT clip = indeterminate_ ? rect_ : part;
        COLORREF colour = bgColour_ != ZuRead::kNoColour ? bgColour_ : Style().bg;
        if (colour == ZuRead::kNoColour) colour = RGB(255, 255, 255);
        qor::SavedDc saved(dc);
        ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        ::SetTextColor(dc, colour);
        RECT whole = rect_;
        ::DrawTextW(dc, text.c_str(), -1, &whole, kPercentFormat);
    }
}
