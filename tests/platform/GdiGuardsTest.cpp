// The GDI guards: the selected-object guard and the solid fill.
#include "platform/GdiGuards.h"

#include <gtest/gtest.h>

#include "tests/support/Canvas.h"

namespace qortest {

namespace {

// Two guards are alive at once, so each has to remember its own device context together with the
// object it replaced.
TEST(GdiGuards, SelectGuardRestoresIntoItsOwnDeviceContext) {
    qor::MemoryDc first, second;
    // The bitmaps are declared outside the guards' block, so they are deleted only after being
    // deselected; GDI objects must not be deleted while selected.
    qor::UniqueBitmap a(::CreateCompatibleBitmap(first.Get(), 4, 4));
    qor::UniqueBitmap b(::CreateCompatibleBitmap(second.Get(), 4, 4));
    HGDIOBJ firstOriginal = ::GetCurrentObject(first.Get(), OBJ_BITMAP);
    HGDIOBJ secondOriginal = ::GetCurrentObject(second.Get(), OBJ_BITMAP);
    {
        qor::SelectGuard inFirst(first.Get(), a.Get());
        qor::SelectGuard inSecond(second.Get(), b.Get());
        EXPECT_EQ(a.Get(), ::GetCurrentObject(first.Get(), OBJ_BITMAP));
        EXPECT_EQ(b.Get(), ::GetCurrentObject(second.Get(), OBJ_BITMAP));
    }
    EXPECT_EQ(firstOriginal, ::GetCurrentObject(first.Get(), OBJ_BITMAP));
    EXPECT_EQ(secondOriginal, ::GetCurrentObject(second.Get(), OBJ_BITMAP));
}

TEST(GdiGuards, FillSolidFillsOnlyTheRectangleAndPutsTheBrushColourBack) {
    qortest::Canvas canvas(8, 8);
    // A colour that differs from the fills below, so a brush colour left behind by FillSolid would
    // show in the last check of each round.
    const COLORREF before = ::SetDCBrushColor(canvas.Dc(), RGB(1, 2, 3));
    ASSERT_NE(CLR_INVALID, before);
    for (COLORREF colour : {RGB(255, 0, 0), RGB(0x42, 0x61, 0x90), RGB(255, 255, 255)}) {
        // Right and bottom edges are exclusive: the rectangle covers pixels 2 to 5, so (5,5) is
        // coloured and (6,6) is not.
        qor::FillSolid(canvas.Dc(), RECT{2, 2, 6, 6}, colour);
        EXPECT_EQ(colour, canvas.At(2, 2));
        EXPECT_EQ(colour, canvas.At(5, 5));
        EXPECT_EQ(qortest::kSentinel, canvas.At(6, 6));
        EXPECT_EQ(qortest::kSentinel, canvas.At(1, 2));
        EXPECT_EQ(RGB(1, 2, 3), ::GetDCBrushColor(canvas.Dc()));
    }
}

// The skins' unset colour is CLR_INVALID: a skin without a background colour must leave what is
// below it, not paint white (the colour's low bytes) or black.
TEST(GdiGuards, FillSolidWithoutAColourOrAreaFillsNothing) {
    // After the unset colour come a zero width and two reversed rectangles. Those are not turned
    // round: {6,2,2,6} fills nothing, not columns 2 to 5.
    const struct {
        RECT rect;
        COLORREF colour;
    } cases[] = {
        {RECT{2, 2, 6, 6}, CLR_INVALID},
        {RECT{2, 2, 2, 6}, RGB(255, 0, 0)},
        {RECT{6, 2, 2, 6}, RGB(255, 0, 0)},
        {RECT{2, 6, 6, 2}, RGB(255, 0, 0)},
    };
    for (const auto& c : cases) {
        qortest::Canvas canvas(8, 8);
        qor::FillSolid(canvas.Dc(), c.rect, c.colour);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(qortest::kSentinel, canvas.At(x, y)) << x << "," << y;
    }
}

}  // namespace

}  // namespace qortest
