// The program's own dialog layout, styles, skins and strings from its resources, laid out and
// painted the way the dialog shows them.
#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>

#include "platform/TextConvert.h"
#include "skin/ZuResource.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "skin/window/CZuIconWnd.h"
#include "skin/window/CZuRichText.h"
#include "tests/skin/window/ZuTestHost.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

::testing::Environment* const kGdiplus = ::testing::AddGlobalTestEnvironment(new qortest::GdiplusEnvironment);

// Writes the painted dialog beside the build for a look at it.
void SaveBitmap(const Dib& dib, const char* name) {
    if (qortest::BinaryDir().empty()) return;
    std::ofstream out(qortest::WindowsPath(qortest::BinaryDir() + "/" + name).c_str(), std::ios::binary);
    const int w = dib.Width(), h = dib.Height();
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = -h;
    info.biPlanes = 1;
    info.biBitCount = 32;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(w * h * 4);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = dib.At(x, y);
            const uint32_t p = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16;
            out.write(reinterpret_cast<const char*>(&p), 4);
        }
}

class ZuDialogResources : public ::testing::Test {
protected:
    void SetUp() override {
        ZuSkinTable::LoadSkins(60000);
        ZuStyleTable::LoadStyles(60001);
        ZuString::LoadStrings(60002);
        ASSERT_TRUE(ZuResource::Load(L"xml", 1, text_));
        document_.Parse(text_.c_str(), nullptr, TIXML_ENCODING_UTF8);
        const TiXmlElement* layer = document_.FirstChildElement("layer");
        ASSERT_NE(nullptr, layer);
        struct Root {
            const char* name;
            std::unique_ptr<CZuDialog>& root;
            const char* pos;
        } roots[] = {{"header", header_, "0,0,-0,%d"},
                     {"body", body_, "0,0,-0,-0"},
                     {"footer", footer_, "0,-%d,-0,-0"}};
        for (const Root& r : roots) {
            const TiXmlElement* element = layer->FirstChildElement(r.name);
            ASSERT_NE(nullptr, element) << r.name;
            r.root = std::make_unique<CZuDialog>();
            r.root->AttachHost(host_.Host());
            ASSERT_TRUE(r.root->LoadFromXml(element));
            char pos[32];
            wsprintfA(pos, r.pos,
                      std::atoi(element->Attribute("height") ? element->Attribute("height") : "0"));
            r.root->ApplyAttribute("pos", pos, true);
        }
        TestHost::LayoutRoots(*header_, *body_, *footer_, RECT{0, 0, 490, 325});
    }
    CZuWindow* Item(UINT id) {
        for (CZuDialog* root : {header_.get(), body_.get(), footer_.get()})
            if (CZuWindow* found = root->FindChildById(id)) return found;
        return nullptr;
    }
    TestHost host_;
    std::string text_;
    TiXmlDocument document_;
    std::unique_ptr<CZuDialog> header_, body_, footer_;
};

TEST_F(ZuDialogResources, RootsAndItemsLandWhereTheLayoutPutsThem) {
    const struct {
        CZuWindow* window;
        RECT expected;
    } cases[] = {
        {header_.get(), {0, 0, 490, 30}}, {footer_.get(), {0, 278, 490, 325}},
        {body_.get(), {0, 30, 490, 278}}, {Item(105), {6, 8, 22, 24}},
        {Item(60000), {450, 1, 482, 19}}, {Item(60001), {400, 288, 480, 315}},
        {Item(101), {19, 40, 471, 96}},   {Item(102), {19, 68, 471, 85}},
        {Item(106), {20, 101, 470, 259}}, {Item(103), {20, 101, 470, 259}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.window);
        const RECT& r = c.window->Rect();
        EXPECT_TRUE(EqualRect(&c.expected, &r))
            << c.window->GetTagName() << " " << c.window->CommandId() << ": (" << r.left << "," << r.top
            << ")-(" << r.right << "," << r.bottom << ")";
    }
    const struct {
        UINT id;
        POINT corner;
    } corners[] = {{100, {27, 9}}, {104, {320, 295}}, {2, {400, 295}}, {50000, {10, 295}}};
    for (const auto& c : corners) {
        ASSERT_NE(nullptr, Item(c.id));
        EXPECT_EQ(c.corner.x, Item(c.id)->Rect().left) << c.id;
        EXPECT_EQ(c.corner.y, Item(c.id)->Rect().top) << c.id;
    }
}

TEST_F(ZuDialogResources, PaintsTheDialogWithItsSkinsAndTexts) {
    Item(100)->SetInnerText(L"会员特权 - 测试");
    const std::wstring* message = ZuString::GetString(4);
    ASSERT_NE(nullptr, message);
    ASSERT_TRUE(SetRichTextOf(Item(101), qor::ToUtf8(*message)));
    Item(102)->ApplyAttribute("value", "37", false);

    Dib dib(490, 325, RGB(0, 0, 0));
    SetBkMode(dib.Dc(), TRANSPARENT);
    if (CZuSkinBase* frame = ZuSkinTable::GetSkin("frame_dlg_with_button"))
        frame->Draw(dib.Dc(), RECT{0, 0, 490, 325}, 0);
    for (CZuDialog* root : {header_.get(), body_.get(), footer_.get()})
        root->PaintIntoRegion(dib.Dc(), nullptr);
    SaveBitmap(dib, "skinwindow-dialog.bmp");

    // The title class's colour shows in the header, the progress bar and banner fill their places.
    EXPECT_GT(dib.CountColour(RECT{27, 9, 200, 30}, RGB(0xD2, 0x16, 0x15)), 0);
    EXPECT_LT(dib.Painted(RECT{19, 68, 471, 85}).left, dib.Painted(RECT{19, 68, 471, 85}).right);
    EXPECT_NE(dib.At(30, 110), dib.At(5, 150));  // banner over the white body
}

bool IconAlive(HICON icon) {
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info)) return false;
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    return true;
}

// The program's icon belongs to its window object and goes with it, or with a new source; the
// system's icons are shared by the whole process and must outlive every window that shows one.
TEST(ZuIconOwnership, OwnIconGoesWithItsWindowAndTheSystemIconStays) {
    TestHost host;
    HICON own = nullptr, system = nullptr, replaced = nullptr;
    {
        auto root = host.Load("<dlg><icon src=1 size=32/><icon oem=1 src=32512/><icon src=1/></dlg>",
                              RECT{0, 0, 100, 100});
        own = static_cast<CZuIconWnd*>(root->ChildAt(0))->Icon();
        system = static_cast<CZuIconWnd*>(root->ChildAt(1))->Icon();
        auto* changing = static_cast<CZuIconWnd*>(root->ChildAt(2));
        replaced = changing->Icon();
        ASSERT_NE(nullptr, own);
        ASSERT_NE(nullptr, replaced);
        EXPECT_EQ(::LoadIconW(nullptr, IDI_APPLICATION), system);
        changing->ApplyAttribute("src", "4711", false);  // no such icon: nothing shows
        Dib dib(100, 100);
        root->PaintIntoRegion(dib.Dc(), nullptr);
        EXPECT_EQ(nullptr, changing->Icon());
        EXPECT_FALSE(IconAlive(replaced)) << "the icon of the old source was kept";
        EXPECT_TRUE(IconAlive(own));
    }
    EXPECT_FALSE(IconAlive(own)) << "the program's icon outlived its window";
    EXPECT_TRUE(IconAlive(system)) << "the shared system icon was destroyed";
}

}  // namespace

}  // namespace qortest
