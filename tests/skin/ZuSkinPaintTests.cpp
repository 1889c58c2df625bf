// Every skin kind drawn into a 32-bit DIB section and checked at chosen pixels. Fixture bitmaps
// give each region its own colour, so a pixel names the source region it came from.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "skin/ZuBmpPool.h"
#include "skin/ZuPngPool.h"
#include "skin/ZuSkinTable.h"
#include "tests/support/Canvas.h"

namespace qortest {

namespace {

// Builds skins from one-element XML strings, draws them on a Canvas that starts out in kSentinel,
// and compares single pixels with the source image or a computed colour. MakeSkin leads from text
// to skin and Draw from skin to pixels; a pixel still in kSentinel was not painted, which is how
// edges and skipped drawing are checked. Bitmaps and PNG images come from separate pools, so 901
// can name a frame bitmap in one and a two-colour PNG in the other. A few tests use the program's
// own images and skin table instead of the fixtures.
constexpr int kFrame9 = 901, kStrip = 902, kMask = 903, kAlpha32 = 904, kRgb24 = 905, kTwoPng = 901;

// A skin read from one element, as the skins document would give it.
std::unique_ptr<CZuSkinBase> MakeSkin(const std::string& element) {
    // The document ends with this function, so a skin must take over what it needs while
    // LoadFromXml runs.
    TiXmlDocument xml;
    xml.Parse(element.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* e = xml.FirstChildElement();
    if (!e) return nullptr;
    // An unknown element name gives null, which is passed on to the test and not turned into an
    // empty skin.
    auto skin = ZuSkinTable::CreateSkin(e->Value());
    if (skin) skin->LoadFromXml(e);
    return skin;
}

// GDI may hold drawing calls back in a batch. Without the flush, pixels read from the DIB
// section's memory could still be the old ones.
void Draw(CZuSkinBase& skin, Canvas& canvas, RECT rect, int state) {
    skin.Draw(canvas.Dc(), rect, state);
    ::GdiFlush();
}

// Scans the whole canvas, so painting outside the given rectangle is caught as well.
bool Untouched(const Canvas& canvas) {
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.At(x, y) != kSentinel) return false;
    return true;
}

// Region colours of the frame fixture (13 x 153, left 6, top 30).
enum Region { kNone, kTL, kT, kTR, kL, kC, kR, kBL, kB, kBR };
// kNone maps to kSentinel, so "nothing painted here" goes through the same comparison as a painted
// region.
COLORREF RegionColour(Region r) {
    switch (r) {
        case kTL:
            return RGB(200, 0, 0);
        case kT:
            return RGB(0, 200, 0);
        case kTR:
            return RGB(0, 0, 200);
        case kL:
            return RGB(200, 200, 0);
        case kC:
            return RGB(0, 200, 200);
        case kR:
            return RGB(200, 0, 200);
        case kBL:
            return RGB(100, 0, 0);
        case kB:
            return RGB(0, 100, 0);
        case kBR:
            return RGB(0, 0, 100);
        default:
            return kSentinel;
    }
}

// The fixture's 13 columns split into 6 at the left, 1 that is stretched and 6 at the right, so
// the right band begins at x = 110 - 6 = 104. The top band covers y = 10 to 39, and the sides run
// from 40 to 87. The sample points sit on both sides of these borders.
TEST(ZuSkinImgFrame, PartsDrawTheirEdgesAndCorners) {
    // Rectangle (10,10)-(110,210): the bottom band is 153 - 30 - 1 = 122 pixels, from y = 88.
    const struct {
        const char* part;
        int x, y;
        Region expected;
    } cases[] = {
        {"all", 10, 10, kTL},      {"all", 50, 10, kT},        {"all", 104, 39, kTR},
        {"all", 10, 40, kL},       {"all", 50, 50, kNone},     {"all", 104, 87, kR},
        {"all", 15, 88, kBL},      {"all", 50, 209, kB},       {"all", 109, 209, kBR},
        {"all", 9, 10, kNone},     {"all", 110, 10, kNone},    {"all", 50, 210, kNone},
        {"bottom", 10, 10, kL},    {"bottom", 50, 10, kNone},  {"bottom", 104, 10, kR},
        {"bottom", 10, 87, kL},    {"bottom", 10, 88, kBL},    {"bottom", 50, 88, kB},
        {"bottom", 109, 209, kBR}, {"bottom", 50, 9, kNone},   {"middle", 10, 10, kL},
        {"middle", 10, 209, kL},   {"middle", 50, 209, kNone}, {"middle", 109, 209, kR},
        {"center", 10, 10, kT},    {"center", 109, 39, kT},    {"center", 10, 40, kNone},
        {"center", 10, 88, kB},    {"left", 10, 10, kTL},      {"left", 109, 10, kT},
        {"left", 109, 50, kNone},  {"left", 109, 209, kB},     {"right", 10, 10, kT},
        {"right", 104, 10, kTR},   {"right", 10, 50, kNone},   {"right", 104, 88, kBR},
        {"top", 10, 209, kL},      {"top", 50, 209, kNone},    {"top", 104, 0 + 10, kTR},
        {"nonsense", 10, 10, kTL},  // an unknown word leaves "all"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        // The part word decides which bands exist, and the remaining ones grow into the freed
        // space. "left" has no right corners, so its top edge runs on to x = 109; "bottom" has no
        // top band, so its sides start at y = 10; "middle" keeps the two sides over the full
        // height.
        auto skin = MakeSkin("<imgframe src=901 left=6 top=30 part=" + std::string(c.part) + "/>");
        ASSERT_NE(nullptr, skin);
        Canvas canvas(120, 230);
        Draw(*skin, canvas, RECT{10, 10, 110, 210}, 0);
        EXPECT_EQ(RegionColour(c.expected), canvas.At(c.x, c.y));
    }
}

TEST(ZuSkinImgFrame, CentreIsFilledOnlyWithCrbg) {
    auto plain = MakeSkin("<imgframe src=901 left=6 top=30/>");
    auto filled = MakeSkin("<imgframe crbg=336699 src=901 left=6 top=30/>");
    Canvas a(120, 230), b(120, 230);
    Draw(*plain, a, RECT{10, 10, 110, 210}, 0);
    Draw(*filled, b, RECT{10, 10, 110, 210}, 0);
    // The first and last points are opposite corners of the body: 10 + 6 = 16 and 10 + 30 = 40,
    // then 104 - 1 = 103 and 88 - 1 = 87. A fill that is one pixel short fails here.
    for (POINT p : {POINT{16, 40}, POINT{50, 50}, POINT{103, 87}}) {
        EXPECT_EQ(kSentinel, a.At(p.x, p.y));
        EXPECT_EQ(RGB(0x33, 0x66, 0x99), b.At(p.x, p.y));
    }
    // The bitmap has a centre colour of its own, which must not show up; the body is either crbg
    // or left alone.
    EXPECT_NE(RegionColour(kC), b.At(50, 50));
    // The fill stays inside the edges, so the left band still shows the bitmap.
    EXPECT_EQ(RegionColour(kL), b.At(12, 50));
}

TEST(ZuSkinImgFrame, ProgramDialogFrame) {
    HBITMAP bitmap = ZuBmpPool::GetBitmap(2);
    ASSERT_NE(nullptr, bitmap);
    BITMAP bm{};
    ::GetObjectW(bitmap, sizeof(bm), &bm);
    // These are the fixture's dimensions, and the source positions below are worked out from them.
    EXPECT_EQ(13, bm.bmWidth);
    EXPECT_EQ(153, bm.bmHeight);
    EXPECT_EQ(8, bm.bmBitsPixel);

    ASSERT_NE(0, ZuSkinTable::LoadSkins(60000));
    CZuSkinBase* frame = ZuSkinTable::GetSkin("frame_dlg_with_button");
    ASSERT_NE(nullptr, frame);
    Canvas canvas(490, 325);
    Draw(*frame, canvas, RECT{0, 0, 490, 325}, 0);
    // Pairs of a canvas point and the source pixel it must show. The bottom band starts at y = 325
    // - 122 = 203 and at source row 31, so y = 324 maps to row 324 - 203 + 31 = 152. At the right,
    // x = 486 lies 2 into the band that starts at 484 and source column 7, which gives column 9.
    const struct {
        int x, y, sx, sy;
    } cases[] = {{0, 0, 0, 0},      {245, 15, 6, 15},  {489, 29, 12, 29},  {3, 150, 3, 30},
                 {486, 150, 9, 30}, {245, 203, 6, 31}, {245, 324, 6, 152}, {489, 324, 12, 152}};
    for (const auto& c : cases)
        EXPECT_EQ(SourcePixel(bitmap, c.sx, c.sy), canvas.At(c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(245, 120)) << "crbg fills the body";
}

// State is a set of bits: 0x01 picks the hover colours, 0x02 the push colours and 0x10 a plain bg
// face. The higher bit wins, so 0x03 looks like 0x02 and 0x13 like 0x10.
TEST(ZuSkinButton, FaceFollowsTheState) {
    const COLORREF bg = RGB(0x10, 0x20, 0x30), border = RGB(0x40, 0x50, 0x60);
    const struct {
        int state;
        COLORREF top, bottom;
    } cases[] = {
        {0x00, RGB(255, 0, 0), RGB(0, 0, 255)},
        {0x01, RGB(0, 255, 0), RGB(255, 255, 0)},
        {0x02, RGB(0, 255, 255), RGB(255, 0, 255)},
        {0x03, RGB(0, 255, 255), RGB(255, 0, 255)},
        {0x10, bg, bg},
        {0x13, bg, bg},
    };
    auto skin = MakeSkin(
        "<button bg=102030 border=405060 bgup=FF0000 bgdown=0000FF bguphover=00FF00 bgdownhover=FFFF00 "
        "bguppush=00FFFF bgdownpush=FF00FF/>");
    ASSERT_NE(nullptr, skin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Canvas canvas(50, 40);
        Draw(*skin, canvas, RECT{5, 5, 45, 35}, c.state);
        EXPECT_EQ(border, canvas.At(5, 5));
        EXPECT_EQ(border, canvas.At(44, 34));
        EXPECT_EQ(border, canvas.At(25, 34));
        EXPECT_EQ(bg, canvas.At(6, 6)) << "the ring between outline and face is bg";
        // Near is used because a gradient's end rows need not hit the end colours exactly. From y
        // = 7 to 32 there are 26 rows, so one row changes a channel by about 10.
        EXPECT_TRUE(Near(c.top, canvas.At(25, 7), 12));
        EXPECT_TRUE(Near(c.bottom, canvas.At(25, 32), 16));
        // The tolerance above would let a faint gradient pass, so the plain face is checked for
        // the exact colour at its top and middle.
        if (c.state & 0x10) {
            EXPECT_EQ(bg, canvas.At(25, 7));
            EXPECT_EQ(bg, canvas.At(25, 20));
        }
        // Right and bottom of a RECT are exclusive: x = 44 still has the outline, x = 45 is
        // outside.
        EXPECT_EQ(kSentinel, canvas.At(4, 5));
        EXPECT_EQ(kSentinel, canvas.At(45, 20));
    }
    EXPECT_FALSE(skin->IgnoreState());
}

// The rectangle is 2 pixels wide, but 3 at the left, 1 in the middle and 3 at the right need 7.
// The bar is not squeezed: it runs on to x = 16, past the rectangle's right side at 12.
TEST(ZuSkinImgHorzExtend, NarrowRectangleGetsTheWholeBitmapWidth) {
    auto skin = MakeSkin("<imghorzex src=3 left=3/>");
    HBITMAP track = ZuBmpPool::GetBitmap(3);
    ASSERT_NE(nullptr, track);
    Canvas canvas(30, 40);
    Draw(*skin, canvas, RECT{10, 10, 12, 30}, 0);
    for (int x = 10; x < 17; ++x)
        for (int y = 10; y < 27; ++y)
            ASSERT_EQ(SourcePixel(track, x - 10, y - 10), canvas.At(x, y)) << x << "," << y;
    EXPECT_EQ(kSentinel, canvas.At(17, 15));
    EXPECT_EQ(kSentinel, canvas.At(12, 27)) << "the bar is as tall as the bitmap, not the rectangle";
    // The width reads 0 because the bar stretches to its rectangle; the height is the bitmap's
    // own.
    EXPECT_EQ(0, skin->GetSkinSize().cx);
    EXPECT_EQ(17, skin->GetSkinSize().cy);
}

TEST(ZuSkinImgHorzExtend, StateBitsPickTheSubImage) {
    HBITMAP strip = ZuBmpPool::GetBitmap(kStrip);
    ASSERT_NE(nullptr, strip);
    auto skin = MakeSkin("<imghorzex src=902 subwidth=7 left=3/>");
    const struct {
        int state, index;
    } cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 2}, {0x03, 2}, {0x10, 3}, {0x11, 3}, {0x12, 3}, {-1, 0}};
    // The highest bit decides: 0x10 gives index 3, then 0x02 gives 2, then 0x01 gives 1. The value
    // -1 has all bits set and still means index 0, so it must be singled out before the bits are
    // tested.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Canvas canvas(40, 8);
        Draw(*skin, canvas, RECT{0, 0, 40, 8}, c.state);
        // Sub-images lie side by side, 7 columns each, so index 3 starts at source column 21.
        const int sx = c.index * 7;
        EXPECT_EQ(SourcePixel(strip, sx + 0, 0), canvas.At(0, 0));
        EXPECT_EQ(SourcePixel(strip, sx + 2, 1), canvas.At(2, 1));
        EXPECT_EQ(SourcePixel(strip, sx + 3, 2), canvas.At(3, 2));
        // Columns 3 to 36 all repeat source column 3. The last three, 37 to 39, are columns 4 to 6
        // unstretched, so the end cap keeps its shape at any width.
        EXPECT_EQ(SourcePixel(strip, sx + 3, 2), canvas.At(36, 2));
        EXPECT_EQ(SourcePixel(strip, sx + 4, 3), canvas.At(37, 3));
        EXPECT_EQ(SourcePixel(strip, sx + 6, 4), canvas.At(39, 4));
        // The strip is 5 rows tall, so row 5 stays free although the rectangle has 8.
        EXPECT_EQ(kSentinel, canvas.At(20, 5));
    }
    EXPECT_FALSE(skin->IgnoreState());
}

TEST(ZuSkinGradation, BandAndFill) {
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    {
        SCOPED_TRACE("vert size=10");
        auto skin = MakeSkin("<gradation from=FF0000 to=0000FF direction=vert size=10/>");
        Canvas canvas(30, 110);
        Draw(*skin, canvas, RECT{0, 0, 20, 100}, 0);
        // Ten steps from red to blue change a channel by about 25 each, so the first row may be
        // that far from pure red.
        EXPECT_TRUE(Near(red, canvas.At(5, 0), 30));
        EXPECT_NE(blue, canvas.At(5, 5));
        EXPECT_NE(red, canvas.At(5, 5));
        // Below the band comes a solid fill with the end colour, so these rows are compared
        // exactly.
        for (int y = 10; y < 100; y += 9) EXPECT_EQ(blue, canvas.At(5, y)) << y;
        EXPECT_EQ(blue, canvas.At(19, 99));
        EXPECT_EQ(kSentinel, canvas.At(20, 50));
        EXPECT_EQ(kSentinel, canvas.At(5, 100));
    }
    {
        SCOPED_TRACE("horz size=10");
        // Without a direction the band runs from left to right.
        auto skin = MakeSkin("<gradation from=FF0000 to=0000FF size=10/>");
        Canvas canvas(100, 20);
        Draw(*skin, canvas, RECT{0, 0, 100, 20}, 0);
        EXPECT_TRUE(Near(red, canvas.At(0, 10), 30));
        EXPECT_EQ(blue, canvas.At(10, 10));
        EXPECT_EQ(blue, canvas.At(99, 0));
    }
    {
        SCOPED_TRACE("without from the band still runs, from the unset colour's white");
        auto skin = MakeSkin("<gradation to=0000FF size=10/>");
        Canvas canvas(100, 20);
        Draw(*skin, canvas, RECT{0, 0, 100, 20}, 0);
        EXPECT_TRUE(Near(RGB(255, 255, 255), canvas.At(0, 10), 30));
        // Column 5 of 10 is halfway from white to blue, so red and green have dropped from 255 to
        // about 128.
        EXPECT_TRUE(Near(RGB(128, 128, 255), canvas.At(5, 10), 30));
        EXPECT_EQ(blue, canvas.At(10, 10));
    }
    {
        SCOPED_TRACE("vert without size shades the whole height");
        auto skin = MakeSkin("<gradation from=FF0000 to=0000FF direction=vert/>");
        Canvas canvas(20, 100);
        Draw(*skin, canvas, RECT{0, 0, 20, 100}, 0);
        EXPECT_TRUE(Near(red, canvas.At(5, 0), 8));
        // With no size the band is the whole height: row 50 of 100 is the midpoint, half red and
        // half blue.
        EXPECT_TRUE(Near(RGB(128, 0, 128), canvas.At(5, 50), 12));
        EXPECT_TRUE(Near(blue, canvas.At(5, 99), 8));
    }
}

TEST(ZuSkinGradation, KeepsTheCallersClipping) {
    auto skin = MakeSkin("<gradation from=FF0000 to=0000FF size=10/>");
    Canvas canvas(40, 20);
    // SelectClipRgn works on a copy, so the region can be deleted at once without changing the
    // clip.
    HRGN clip = ::CreateRectRgn(0, 0, 15, 20);
    ::SelectClipRgn(canvas.Dc(), clip);
    ::DeleteObject(clip);
    Draw(*skin, canvas, RECT{5, 0, 30, 20}, 0);
    RECT box{};
    // The clip must still be the caller's simple region that ends at 15. A skin that clips to its
    // own rectangle and does not restore the old region would change this box.
    EXPECT_EQ(SIMPLEREGION, ::GetClipBox(canvas.Dc(), &box));
    EXPECT_EQ(15, box.right);
    EXPECT_EQ(kSentinel, canvas.At(20, 5)) << "the caller's clip still applies";
    // This point is inside the clip but left of the rectangle, which starts at 5; the point above
    // is the other way round.
    EXPECT_EQ(kSentinel, canvas.At(2, 5));

    Canvas open(40, 20);
    Draw(*skin, open, RECT{5, 0, 30, 20}, 0);
    // GetClipRgn needs an existing region to write to. It returns 0 when the DC has no clip region
    // and 1 when it has one, so 0 shows that the skin removed its own.
    HRGN probe = ::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(0, ::GetClipRgn(open.Dc(), probe)) << "no clipping left behind";
    ::DeleteObject(probe);
}

// The two colours are not equal partners: an unset "from" still paints, starting from white, but
// without "to" nothing is painted at all.
TEST(ZuSkinGradation, WithoutToColourPaintsNothing) {
    auto skin = MakeSkin("<gradation from=FF0000/>");
    Canvas canvas(20, 20);
    Draw(*skin, canvas, RECT{0, 0, 20, 20}, 0);
    EXPECT_TRUE(Untouched(canvas));
}

// The rectangle is a single pixel, because this kind takes its position from the rectangle and its
// size from the bitmap or the stretch values. State -1 means the whole bitmap, while any other
// state needs a subwidth, or nothing is painted.
TEST(ZuImageSkin, SubImagesAndFixedSize) {
    HBITMAP strip = ZuBmpPool::GetBitmap(kStrip);
    ASSERT_NE(nullptr, strip);
    const struct {
        const char* attrs;
        int state;
        int width, height;  // painted area at (2, 1); 0 = nothing painted
        int sx, sw;         // source columns covered
    } cases[] = {
        {"", 0, 0, 0, 0, 0},
        {"", 3, 0, 0, 0, 0},
        {"", -1, 28, 5, 0, 28},
        {"subwidth=7", 2, 7, 5, 14, 7},
        {"subwidth=7", -1, 28, 5, 0, 28},
        {"subwidth=7 stretch-x=14 stretch-y=10", 1, 14, 10, 7, 7},
        {"subwidth=7 stretch-x=14 stretch-y=10", -1, 14, 10, 0, 28},
        {"subwidth=7 stretch-x=14", 1, 7, 5, 7, 7},  // one fixed dimension is no fixed size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attrs) + " state " + std::to_string(c.state));
        auto skin = MakeSkin("<imglst src=902 " + std::string(c.attrs) + "/>");
        Canvas canvas(40, 16);
        Draw(*skin, canvas, RECT{2, 1, 3, 2}, c.state);
        if (c.width == 0) {
            EXPECT_TRUE(Untouched(canvas));
            continue;
        }
        EXPECT_EQ(SourcePixel(strip, c.sx, 0), canvas.At(2, 1));
        // Checks the far corner against the last source column and row. For subwidth 7 and state 1
        // stretched to 14 x 10, source column 7 + 7 - 1 = 13 must land at x = 15 and y = 10.
        EXPECT_EQ(SourcePixel(strip, c.sx + c.sw - 1, 4), canvas.At(2 + c.width - 1, 1 + c.height - 1));
        EXPECT_EQ(kSentinel, canvas.At(2 + c.width, 1));
        EXPECT_EQ(kSentinel, canvas.At(2, 1 + c.height));
        EXPECT_EQ(kSentinel, canvas.At(1, 1));
    }
}

// What is kept is the canvas: source pixels in the mask colour are left out and the background
// shows through. The even columns are magenta, which is also the mask colour when none is given,
// and the odd ones are blue, so a maskcolor of 0000FF turns the result round.
TEST(ZuImageSkin, MaskModeKeepsTheMaskColoursPixels) {
    const COLORREF blue = RGB(0, 0, 255), magenta = RGB(255, 0, 255);
    const struct {
        const char* attrs;
        COLORREF even, odd;  // what columns 0, 2, 4 and 1, 3, 5 show afterwards
        int scale;
    } cases[] = {
        {"mode=mask", kSentinel, blue, 1},
        {"mode=mask maskcolor=0000FF", magenta, kSentinel, 1},
        {"mode=none", magenta, blue, 1},
        {"mode=mask subwidth=0", kSentinel, blue, 1},
        {"mode=mask stretch-x=12 stretch-y=4", kSentinel, blue, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        auto skin = MakeSkin("<imglst src=903 " + std::string(c.attrs) + "/>");
        // Words other than none, mask and alpha leave the mode as it is.
        EXPECT_TRUE(SUCCEEDED(skin->ApplyAttribute("mode", "Alpha", false)));
        Canvas canvas(16, 6);
        Draw(*skin, canvas, RECT{1, 1, 2, 2}, -1);
        // Samples each source pixel at the top left of the block it was enlarged to. With scale 2,
        // source column 5 is looked up at x = 1 + 5 * 2 = 11.
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(x % 2 ? c.odd : c.even, canvas.At(1 + x * c.scale, 1 + y * c.scale))
                    << x << "," << y;
        EXPECT_EQ(kSentinel, canvas.At(1 + 6 * c.scale, 1));
    }
}

TEST(ZuImageSkin, AlphaModeBlendsStraightAlphaOf32BitBitmapsOnly) {
    // Source pixels of the 32-bit fixture: colour and straight alpha.
    const struct {
        int r, g, b, a;
    } source[] = {{255, 0, 0, 0}, {200, 100, 50, 128}, {10, 20, 30, 255}, {255, 255, 255, 51}};
    const int d[3] = {GetRValue(kSentinel), GetGValue(kSentinel), GetBValue(kSentinel)};
    auto alpha = MakeSkin("<imglst src=904 mode=alpha/>");
    Canvas canvas(8, 3);
    Draw(*alpha, canvas, RECT{2, 1, 3, 2}, -1);
    for (int x = 0; x < 4; ++x) {
        const auto& s = source[x];
        const int a = s.a;
        // Straight alpha means the colours are not yet multiplied by it. Alpha 0 leaves the
        // canvas, 255 gives the source colour, and white at 51, a fifth of 255, adds 51 to four
        // fifths of the canvas value. The division drops the remainder and the comparison is
        // exact, so a change in rounding can fail here.
        COLORREF expected = RGB((s.r * a + d[0] * (255 - a)) / 255, (s.g * a + d[1] * (255 - a)) / 255,
                                (s.b * a + d[2] * (255 - a)) / 255);
        EXPECT_EQ(expected, canvas.At(2 + x, 1)) << x;
    }
    EXPECT_EQ(kSentinel, canvas.At(6, 1));

    const struct {
        const char* element;
        int state;
    } nothing[] = {
        {"<imglst src=905 mode=alpha/>", -1},                          // 24 bits
        {"<imglst src=904 mode=alpha stretch-x=8 stretch-y=2/>", -1},  // stretched
        {"<imgframe src=904 mode=alpha left=1 top=0/>", 0},            // frame pieces
        {"<imglst src=904 mode=alpha subwidth=2/>", 2},                // sub-image past the bitmap's end
    };
    // In these cases alpha mode draws nothing; it does not fall back to an opaque copy. In the
    // last one, sub-image 2 of width 2 starts at column 4, right behind the bitmap's four columns.
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.element);
        auto skin = MakeSkin(c.element);
        Canvas untouched(8, 3);
        Draw(*skin, untouched, RECT{0, 0, 8, 3}, c.state);
        EXPECT_TRUE(Untouched(untouched));
    }
    // A sub-image that runs past the end is cut at the bitmap's edge.
    auto partial = MakeSkin("<imglst src=904 mode=alpha subwidth=3/>");
    Canvas cut(8, 3);
    Draw(*partial, cut, RECT{0, 0, 8, 3}, 1);
    // Sub-image 1 of width 3 starts at column 3, and one column is left there. It is drawn, and
    // the two that do not exist leave the canvas alone.
    EXPECT_NE(kSentinel, cut.At(0, 0));
    EXPECT_EQ(kSentinel, cut.At(1, 0));
}

// A missing bitmap is no error for a skin: drawing does nothing, the width still comes from the
// subwidth attribute and the height, which only the bitmap could give, is 0.
TEST(ZuImageSkin, MissingBitmapDrawsNothing) {
    EXPECT_EQ(nullptr, ZuBmpPool::GetBitmap(4711));
    auto skin = MakeSkin("<imglst src=4711 subwidth=9/>");
    Canvas canvas(10, 10);
    Draw(*skin, canvas, RECT{0, 0, 10, 10}, -1);
    EXPECT_TRUE(Untouched(canvas));
    EXPECT_EQ(9, skin->GetSkinSize().cx);
    EXPECT_EQ(0, skin->GetSkinSize().cy);
    for (const char* element : {"<imgframe src=4711/>", "<imghorzex src=4711/>"}) {
        auto other = MakeSkin(element);
        Draw(*other, canvas, RECT{0, 0, 10, 10}, 0);
        EXPECT_TRUE(Untouched(canvas)) << element;
    }
}

// The image is 8 x 4, red in its left half and green in its right. Unlike imglst, a png skin
// without subwidth draws the whole image in any state, which the row with state 5 shows.
TEST(ZuPngSkin, SubImagesByStateAndOwnSize) {
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    const struct {
        const char* attrs;
        int state;
        COLORREF left;
        int width;
    } cases[] = {
        {"src=901", 5, red, 8},
        {"subwidth=4 src=901", 0, red, 4},
        {"subwidth=4 src=901", 1, green, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attrs) + " state " + std::to_string(c.state));
        auto skin = MakeSkin("<png " + std::string(c.attrs) + "/>");
        Canvas canvas(12, 6);
        Draw(*skin, canvas, RECT{1, 1, 2, 2}, c.state);
        EXPECT_EQ(c.left, canvas.At(1, 1));
        // The image begins at x = 1, so its last column is at x = width and its last row at y = 4.
        // Only the full image reaches into the green half there.
        EXPECT_EQ(c.width == 8 ? green : c.left, canvas.At(c.width, 4));
        EXPECT_EQ(kSentinel, canvas.At(1 + c.width, 1));
        EXPECT_EQ(kSentinel, canvas.At(1, 5));
        EXPECT_EQ(c.width, skin->GetSkinSize().cx);
        EXPECT_EQ(4, skin->GetSkinSize().cy);
    }
}

// The PNG pool differs from the bitmap pool: a missing id gives an empty image and not null, and a
// second request returns the same object.
TEST(ZuPngSkin, MissingImageDrawsNothingAndMeasuresZero) {
    Gdiplus::Image* image = ZuPngPool::GetImage(4711);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(0u, image->GetWidth());
    EXPECT_EQ(image, ZuPngPool::GetImage(4711));
    auto skin = MakeSkin("<png src=4711 subwidth=3/>");
    Canvas canvas(10, 10);
    Draw(*skin, canvas, RECT{0, 0, 10, 10}, 0);
    EXPECT_TRUE(Untouched(canvas));
    // The width is 0 in spite of subwidth=3, whereas the bitmap skin above still reports its 9.
    EXPECT_EQ(0, skin->GetSkinSize().cx);
    EXPECT_EQ(0, skin->GetSkinSize().cy);
}

TEST(ZuPngSkin, ProgramCloseButtonKeepsItsTransparency) {
    Gdiplus::Image* strip = ZuPngPool::GetImage(1);
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(96u, strip->GetWidth());
    EXPECT_EQ(18u, strip->GetHeight());
    for (int id : {2, 3}) {
        EXPECT_EQ(450u, ZuPngPool::GetImage(id)->GetWidth());
        EXPECT_EQ(158u, ZuPngPool::GetImage(id)->GetHeight());
    }
    // The 96 columns hold three pictures of 32, chosen by state.
    auto skin = MakeSkin("<png src=1 subwidth=32/>");
    Canvas normal(40, 20), hover(40, 20);
    Draw(*skin, normal, RECT{0, 0, 40, 20}, 0);
    Draw(*skin, hover, RECT{0, 0, 40, 20}, 1);
    EXPECT_EQ(kSentinel, normal.At(16, 1)) << "transparent around the cross";
    EXPECT_TRUE(Near(RGB(96, 108, 122), normal.At(16, 9), 40)) << "the grey cross";
    EXPECT_TRUE(Near(RGB(232, 17, 35), hover.At(16, 1), 4)) << "hover background";
    // The picture ends at column 31, so the canvas stays free at 33 although the rectangle is 40
    // wide.
    EXPECT_EQ(kSentinel, hover.At(33, 9));
}

TEST(ZuSkinBase, NaturalSizesAndStateIndependence) {
    const struct {
        const char* element;
        LONG cx, cy;
        // True when the picture is the same in every state. A subwidth makes it false, even for a
        // frame, and a button is false without any attribute.
        bool ignoresState;
    } cases[] = {
        {"<imglst src=902/>", 28, 5, true},
        {"<imglst src=902 subwidth=7/>", 7, 5, false},
        {"<imglst src=902 stretch-x=3 stretch-y=4/>", 3, 4, true},
        {"<imgframe src=901 left=6 top=30/>", 0, 0, true},
        {"<imgframe src=902 subwidth=7/>", 0, 0, false},
        {"<button/>", 0, 0, false},
        {"<imghorzex src=902 left=3/>", 0, 5, true},
        {"<gradation from=000000 to=FFFFFF/>", 0, 0, true},
        {"<png src=901/>", 8, 4, true},
        {"<png/>", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        auto skin = MakeSkin(c.element);
        ASSERT_NE(nullptr, skin);
        // Kinds that stretch report 0 in the direction they stretch: both for frames, buttons and
        // gradations, and the width alone for imghorzex.
        SIZE size = skin->GetSkinSize();
        EXPECT_EQ(c.cx, size.cx);
        EXPECT_EQ(c.cy, size.cy);
        EXPECT_EQ(c.ignoresState, skin->IgnoreState());
    }
}

// A frame offers an attribute to its embedded image and also knows words of its own, such as part.
// A word that neither knows gives E_FAIL, and "Left" shows that the case must match. The element's
// name gets E_FAIL too, so a loader must carry on after a failure.
TEST(ZuSkinBase, UnknownAttributesFailAndEmbeddedImageComesFirst) {
    auto frame = ZuSkinTable::CreateSkin("imgframe");
    EXPECT_TRUE(SUCCEEDED(frame->ApplyAttribute("subwidth", "7", true)));
    EXPECT_TRUE(SUCCEEDED(frame->ApplyAttribute("part", "bottom", true)));
    EXPECT_EQ(E_FAIL, frame->ApplyAttribute("name", "x", true));
    EXPECT_EQ(E_FAIL, frame->ApplyAttribute("Left", "3", true));
    // The subwidth set above must have reached the embedded image, since it is what makes a frame
    // depend on its state.
    EXPECT_FALSE(frame->IgnoreState());
    auto png = ZuSkinTable::CreateSkin("png");
    EXPECT_EQ(E_FAIL, png->ApplyAttribute("mode", "alpha", true));
}

}  // namespace

}  // namespace qortest
