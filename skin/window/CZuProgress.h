// A percentage bar ("progress") drawn from a track and a fill skin, or a built-in look, with an
// optional centred percentage and an indeterminate (marquee) mode.
#pragma once
#include <cstdint>
#include <string>

#include "skin/window/CZuWindow.h"

class CZuProgress : public CZuWindow {
public:
    const char* GetTagName() const override { return "progress"; }
    HRESULT ApplyAttribute(const char* name, const char* value, bool loading) override;

    // As stored: drawing swaps an inverted range and clamps the value, and keeps the result.
    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Value() const { return value_; }
    const RECT& MarqueeRect() const { return marquee_; }

protected:
    void OnPaint(HDC dc) override;
    SIZE CalcSize(WPARAM wParam, SIZE size) override;
    // The filled part as an exact ratio: on x87 builds a floating-point fraction such as 0.3
    // truncates to one less than it should (29% for 30 of 100).
    struct Fraction {
        uint64_t part;
        uint64_t whole;
        int Of(int length) const { return length > 0 ? static_cast<int>(length * part / whole) : 0; }
    };
    // Swaps and clamps the stored numbers and answers the filled fraction.
    Fraction UpdateFraction();
    void StepMarquee();
    void ResetMarquee();

    int marqueeOrigin_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 0;
    int32_t value_ = 0;
    int showPercent_ = 0;
    int marqueeReset_ = 1;
    int indeterminate_ = 0;
    RECT marquee_ = {0, 0, 0, 0};
    std::string bgSkin_;
    std::string posSkin_;
};
