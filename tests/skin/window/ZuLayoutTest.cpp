// Placing children from their "pos", size modes, and the update dialog's layout.
#include <gtest/gtest.h>

#include "skin/window/CZuContainerWnd.h"
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

class ZuLayout : public ::testing::Test {
protected:
    ZuLayout() {
        ZuLook::Look margined;
        margined.xMargin = 9;
        look.styles["m"] = margined;
    }
    TestLook look;
    TestHost host;
};

// kAny: the edge follows the measured text, only checked to be past the left/top edge.
constexpr LONG kAny = -99999;

TEST_F(ZuLayout, ChildrenLandWhereTheirPosPutsThem) {
    const struct {
        const char* container;  // attributes of the container, placed in (0, 0)-(width, 100)
        int width;
        const char* child;
        RECT expected;
    } cases[] = {
        {"", 200, "<text pos='6,8'>Hi</text>", {6, 8, kAny, kAny}},
        {"", 200, "<text pos='-40,1'>Hi</text>", {160, 1, kAny, kAny}},
        {"", 200, "<text pos='0,0,-0,-0'>Hi</text>", {0, 0, 200, 100}},
        {"", 200, "<text pos='-80,0,-0,-0'/>", {120, 0, 200, 100}},
        {"", 200, "<text pos='10,10,-10,48'/>", {10, 10, 190, 48}},
        {"", 101, "<text pos='|0,0'>x</text>", {50, 0, kAny, kAny}},
        {"class=m", 200, "<text pos='0,0,-0,-0'/>", {9, 0, 191, 100}},
        {"class=m", 200, "<text pos='-0,0'>x</text>", {191, 0, kAny, kAny}},
        // one or three items: count 0, "width" and "height" decide, x and y still from the items
        {"", 200, "<text pos='5' width=30 height=12>long text</text>", {5, 0, 35, 12}},
        {"", 200, "<text pos='1,2,3' width=20 height=10/>", {1, 2, 21, 12}},
        // full width is the inner width, counted from the window's own x
        {"", 100, "<text pos='10,0,1' width=full height=5/>", {10, 0, 110, 5}},
        {"", 100, "<text pos='0,4,1' width=7 height=full/>", {0, 4, 7, 104}},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<dlg ") + c.container + ">" + c.child + "</dlg>";
        auto root = host.Load(xml, RECT{0, 0, c.width, 100});
        ASSERT_TRUE(root && root->ChildCount() == 1) << xml;
        const RECT r = root->ChildAt(0)->Rect();
        EXPECT_EQ(c.expected.left, r.left) << xml;
        EXPECT_EQ(c.expected.top, r.top) << xml;
        if (c.expected.right == kAny)
            EXPECT_GT(r.right, r.left) << xml;
        else
            EXPECT_EQ(c.expected.right, r.right) << xml;
        if (c.expected.bottom == kAny)
            EXPECT_GT(r.bottom, r.top) << xml;
        else
            EXPECT_EQ(c.expected.bottom, r.bottom) << xml;
    }
}

TEST_F(ZuLayout, FarCornerWithAutoSizeExtendsPastTheContainer) {
    auto root = host.Load("<dlg><text pos='-0,-0'>Hello</text></dlg>", RECT{0, 0, 200, 100});
    const RECT r = root->ChildAt(0)->Rect();
    EXPECT_EQ(200, r.left);
    EXPECT_EQ(100, r.top);
    EXPECT_GT(r.right, 200);
    EXPECT_GT(r.bottom, 100);
}

TEST_F(ZuLayout, AutoSizeFollowsTheTextAndKeepsTheCorner) {
    auto root = host.Load("<dlg><text pos='6,8'>ab</text></dlg>", RECT{0, 0, 300, 100});
    CZuWindow* text = root->ChildAt(0);
    const LONG shortWidth = text->Rect().right - text->Rect().left;
    text->SetInnerText(L"abababababab");
    EXPECT_EQ(6, text->Rect().left);
    EXPECT_EQ(8, text->Rect().top);
    EXPECT_GT(text->Rect().right - text->Rect().left, shortWidth * 3);
}

TEST_F(ZuLayout, PosChangedAtRunTimePlacesTheWindowAtOnce) {
    auto root = host.Load("<dlg><text pos='0,0,10,10'/></dlg>", RECT{0, 0, 200, 100});
    CZuWindow* child = root->ChildAt(0);
    EXPECT_GE(child->ApplyAttribute("pos", "-50,20,-0,-0", false), 0);
    const RECT expected = {150, 20, 200, 100};
    EXPECT_TRUE(EqualRect(&expected, &child->Rect()));
}

TEST_F(ZuLayout, FloatAndSizeModesAreSetOnlyWithoutAUsablePos) {
    auto root = host.Load("<dlg><text float=1 width=10 height=full/><text pos='1,1' float=1/></dlg>",
                          RECT{0, 0, 100, 100});
    EXPECT_EQ(static_cast<UINT>(ZU_SIZE_WIDTH_FIXED | ZU_SIZE_HEIGHT_FULL | ZU_SIZE_FLOATING),
              root->ChildAt(0)->SizeMode());
    EXPECT_EQ(static_cast<UINT>(ZU_SIZE_WIDTH_AUTO | ZU_SIZE_HEIGHT_AUTO), root->ChildAt(1)->SizeMode());
}

TEST_F(ZuLayout, UpdateDialogLayoutIn490By325) {
    ZuLook::Look body, footer;
    body.xMargin = 9;
    footer.xMargin = footer.yMargin = 10;
    look.styles["body"] = body;
    look.styles["footer"] = footer;
    look.skins["btn_sys_close_only"].size = SIZE{32, 18};
    look.skins["progress_bg"].size = SIZE{0, 17};
    look.skins["progress_pos"].size = SIZE{0, 13};
    look.skins["bg_content"].size = SIZE{450, 158};

    const RECT none = {0, 0, 0, 0};
    auto header = host.Load(
        "<header height=30><icon id=105 src=1 pos='6,8'/><text id=100 pos='27,9' class=title/>"
        "<imgbtn id=60000 pos='-40,1' skin=btn_sys_close_only class=hand/></header>",
        none);
    auto foot = host.Load(
        "<footer height=47 class=footer><text id=104 pos='-160,7' class=bluelink>x</text>"
        "<text id=2 pos='-80,7' class=bluelink>y</text><check id=50000 pos='0,7' show=0>z</check>"
        "<button id=60001 pos='-80,0,-0,-0' class=normalbtn show=0>q</button></footer>",
        none);
    auto main = host.Load(
        "<body class=body><richtext id=101 pos='10,10,-10,48' transparent=1/>"
        "<progress id=102 pos='10,38,-10,55' bgskin=progress_bg posskin=progress_pos min=0 max=100 value=0 "
        "showpercent=1/><img pos='11,71' skin=bg_content id=106/><realwnd id=103 pos='11,71,-11,229' show=0/>"
        "</body>",
        none);
    ASSERT_TRUE(header && foot && main);
    header->ApplyAttribute("pos", "0,0,-0,30", true);
    foot->ApplyAttribute("pos", "0,-47,-0,-0", true);
    main->ApplyAttribute("pos", "0,0,-0,-0", true);
    TestHost::LayoutRoots(*header, *main, *foot, RECT{0, 0, 490, 325});

    const struct {
        CZuWindow* window;
        RECT expected;
    } cases[] = {
        {header.get(), {0, 0, 490, 30}},
        {foot.get(), {0, 278, 490, 325}},
        {main.get(), {0, 30, 490, 278}},
        {header->FindChildById(105), {6, 8, 22, 24}},
        {header->FindChildById(60000), {450, 1, 482, 19}},
        {foot->FindChildById(60001), {400, 288, 480, 315}},
        {main->FindChildById(101), {19, 40, 471, 78}},
        {main->FindChildById(102), {19, 68, 471, 85}},
        {main->FindChildById(106), {20, 101, 470, 259}},
        {main->FindChildById(103), {20, 101, 470, 259}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, c.window);
        const RECT& r = c.window->Rect();
        EXPECT_TRUE(EqualRect(&c.expected, &r))
            << c.window->GetTagName() << " " << c.window->CommandId() << ": (" << r.left << "," << r.top
            << ")-(" << r.right << "," << r.bottom << ")";
    }
    // Auto-sized children only have their corner fixed by "pos".
    const struct {
        CZuWindow* window;
        POINT corner;
    } corners[] = {
        {header->FindChildById(100), {27, 9}},
        {foot->FindChildById(104), {320, 295}},
        {foot->FindChildById(2), {400, 295}},
        {foot->FindChildById(50000), {10, 295}},
    };
    for (const auto& c : corners) {
        ASSERT_NE(nullptr, c.window);
        EXPECT_EQ(c.corner.x, c.window->Rect().left) << c.window->CommandId();
        EXPECT_EQ(c.corner.y, c.window->Rect().top) << c.window->CommandId();
    }
}

}  // namespace

}  // namespace qortest
