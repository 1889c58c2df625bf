// The window registry, creation by tag, search, hit testing, painting and notifications.
#include <gtest/gtest.h>

#include "skin/window/CZuContainerWnd.h"
#include "skin/window/ZuNotify.h"
#include "skin/window/ZuWindowFactory.h"
#include <tinyxml.h>
#include "tests/skin/window/ZuTestHost.h"

namespace qortest {

namespace {

// A new look and host are made for each test, so notice lists start empty. Dialogs are locals of
// the test body and go before both.
class ZuTree : public ::testing::Test {
protected:
    TestLook look;
    TestHost host;
};

TEST_F(ZuTree, HandlesCountUpAndLeaveTheRegistryWithTheirWindow) {
    ZuHandle first, second;
    {
        // The two are built in order with nothing created between them, so their handles must be
        // neighbours.
        CZuDialog a, b;
        first = a.Handle();
        second = b.Handle();
        EXPECT_EQ(first + 1, second);
        EXPECT_EQ(&a, FindWindowByHandle(first));
    }
    // Looking up a handle after its window is gone gives null, so a handle can be kept where a
    // pointer would dangle.
    EXPECT_EQ(nullptr, FindWindowByHandle(first));
    EXPECT_EQ(nullptr, FindWindowByHandle(second));
    CZuDialog c;
    EXPECT_GT(c.Handle(), second);  // never reused
}

TEST_F(ZuTree, ChildrenLinkToTheirContainerByHandleAndReloadingDestroysThem) {
    auto root = host.Load("<dlg><dlg id=1><text id=2/></dlg></dlg>", RECT{0, 0, 100, 100});
    CZuWindow* inner = root->FindChildById(1);
    CZuWindow* text = root->FindChildById(2);
    ASSERT_TRUE(inner && text);
    EXPECT_EQ(root->Handle(), inner->ParentHandle());
    EXPECT_EQ(inner->Handle(), text->ParentHandle());
    // The host given to the root reaches windows two levels down.
    EXPECT_EQ(host.Host(), text->Host());
    // The handle is saved because reloading destroys the text. After that the inner and text
    // pointers must not be used.
    const ZuHandle oldText = text->Handle();

    TiXmlDocument doc;
    doc.Parse("<dlg><text id=3/></dlg>", nullptr, TIXML_ENCODING_UTF8);
    ASSERT_TRUE(root->LoadFromXml(doc.FirstChildElement()));
    EXPECT_EQ(nullptr, FindWindowByHandle(oldText));
    EXPECT_EQ(nullptr, root->FindChildById(2));
    EXPECT_NE(nullptr, root->FindChildById(3));
}

TEST_F(ZuTree, EveryLayoutTagMakesItsOwnClassAndUnknownTagsAreSkippedWhole) {
    const char* tags[] = {"dlg",   "text", "button",  "img",   "progress", "imgbtn", "realwnd",  "hr",
                          "check", "icon", "tabctrl", "radio", "richtext", "link",   "memimage", "dlgbtn"};
    std::string xml = "<dlg>";
    for (const char* tag : tags) xml += std::string("<") + tag + "/>";
    // Three ways to be skipped: tag names are case sensitive, a tab is accepted only inside a tab
    // control, and an unknown element takes its children with it. All of them use id 9, so one
    // search proves that none got in.
    xml += "<Text id=9/><tab id=9/><foo><text id=9/></foo></dlg>";
    auto root = host.Load(xml, RECT{0, 0, 10, 10});
    // The sixteen known tags keep their order, and the skipped ones leave no empty places between
    // or after them.
    ASSERT_EQ(16u, root->ChildCount());
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(tags[i], root->ChildAt(i)->GetTagName());
        EXPECT_TRUE(root->ChildAt(i)->MatchesTag(tags[i]));
    }
    EXPECT_EQ(nullptr, root->FindChildById(9));
    // The factory itself does not know this tag, so pages have to be made by the tab control.
    EXPECT_EQ(nullptr, ZuWindowFactory::Create("tab"));
}

TEST_F(ZuTree, FindChildByIdPrefersDirectChildrenOverNestedOnes) {
    // The nested text comes first in the document, so a plain depth-first search would return
    // "deep". The direct child must win although it is later.
    auto root = host.Load("<dlg><dlg id=1><text id=7 tip=deep/></dlg><text id=7 tip=direct/></dlg>",
                          RECT{0, 0, 10, 10});
    CZuWindow* found = root->FindChildById(7);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(L"direct", found->Tip());
    EXPECT_EQ(nullptr, root->FindChildById(8));
}

TEST_F(ZuTree, HitTestingTriesFloatingFirstThenLaterChildrenAndSkipsHiddenAndTransparent) {
    // A floating child answers before a later sibling that covers the same point. Transparent
    // children let the point fall through to the container, a hidden container hides its contents
    // as well, and a dlgbtn answers for itself instead of its inner text.
    const struct {
        const char* children;
        const char* winner;  // tip of the window that should answer at (5, 5); "" for the container
    } cases[] = {
        {"<text pos='0,0,-0,-0' tip=a/><text pos='0,0,-0,-0' tip=b/>", "b"},
        {"<text pos='0,0,-0,-0' tip=a transparent=1/><text pos='0,0,-0,-0' tip=b transparent=1/>", ""},
        {"<text pos='0,0,-0,-0' tip=a/><text pos='0,0,-0,-0' tip=b show=0/>", "a"},
        {"<text float=1 width=full height=full tip=f/><text pos='0,0,-0,-0' tip=b/>", "f"},
        {"<text pos='20,20,-0,-0' tip=away/>", ""},
        {"<dlg pos='0,0,-0,-0' show=0><text pos='0,0,-0,-0' tip=inner/></dlg>", ""},
        {"<dlg pos='0,0,-0,-0' tip=outer><text pos='0,0,-0,-0' tip=inner/></dlg>", "inner"},
        {"<dlgbtn pos='0,0,-0,-0' tip=button><text pos='0,0,-0,-0' tip=inner/></dlgbtn>", "button"},
    };
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg>") + c.children + "</dlg>", RECT{0, 0, 40, 40});
        // The result is a handle, so it is turned back into a window before its tip can be
        // compared.
        CZuWindow* hit = FindWindowByHandle(root->HitTestPoint(5, 5));
        ASSERT_NE(nullptr, hit) << c.children;
        if (*c.winner)
            EXPECT_EQ(qortest::Widen(c.winner), hit->Tip()) << c.children;
        else
            EXPECT_EQ(root.get(), hit) << c.children;
        // x = 50 is outside the root, which is 40 wide. The answer is handle 0, not the root.
        EXPECT_EQ(0u, root->HitTestPoint(50, 5));
    }
}

TEST_F(ZuTree, ContainerPaintsVisibleChildrenInOrderOverItsBackground) {
    // The first text covers x 0 to 20 and the second 10 to 30, so they overlap from 10 to 20. The
    // yellow text is itself shown and could stay unpainted only because its container is hidden.
    auto root = host.Load(
        "<dlg crbg=0000FF><text pos='0,0,20,20' crbg=FF0000/><text pos='10,0,30,20' crbg=00FF00/>"
        "<dlg pos='0,20,-0,-0' show=0><text pos='0,0,-0,-0' crbg=FFFF00/></dlg></dlg>",
        RECT{0, 0, 40, 40});
    Dib dib(40, 40);
    EXPECT_TRUE(root->PaintIntoRegion(dib.Dc(), nullptr));
    EXPECT_EQ(RGB(255, 0, 0), dib.At(5, 5));
    EXPECT_EQ(RGB(0, 255, 0), dib.At(15, 5));  // the later child paints over the earlier one
    EXPECT_EQ(RGB(0, 0, 255), dib.At(35, 5));
    EXPECT_EQ(RGB(0, 0, 255), dib.At(5, 30));  // the hidden container and its child are not painted
}

TEST_F(ZuTree, WindowOutsideTheClipRegionIsNotPainted) {
    auto root =
        host.Load("<dlg><text pos='0,0,10,10' crbg=FF0000/><text pos='20,0,30,10' crbg=00FF00/></dlg>",
                  RECT{0, 0, 40, 40});
    Dib dib(40, 40);
    // The clip starts at x = 20, so the first text at 0 to 10 lies wholly outside and reports
    // false, while the second at 20 to 30 is painted. The region stays the test's to delete after
    // painting.
    HRGN clip = CreateRectRgn(20, 0, 40, 40);
    EXPECT_FALSE(root->ChildAt(0)->PaintIntoRegion(dib.Dc(), clip));
    root->PaintIntoRegion(dib.Dc(), clip);
    DeleteObject(clip);
    EXPECT_TRUE(dib.IsBackground(5, 5));
    EXPECT_EQ(RGB(0, 255, 0), dib.At(25, 5));
}

TEST_F(ZuTree, TextColourFollowsStateAndTheDcIsRestored) {
    ZuLook::Look plain, hover;
    plain.text = RGB(0, 0, 200);
    plain.font = qortest::PlainFont();
    // Copying first means both styles share one font and normal colour, so any difference comes
    // from the two added state colours.
    hover = plain;
    hover.textHover = RGB(200, 0, 0);
    hover.textDisabled = RGB(0, 150, 0);
    look.styles["plain"] = plain;
    look.styles["hover"] = hover;
    // Each state falls back to the normal colour when the style has none for it. When a window is
    // both hovered and disabled, the disabled colour wins.
    const struct {
        const char* cls;
        UINT state;
        COLORREF expected;
    } cases[] = {
        {"plain", 0, RGB(0, 0, 200)},
        {"plain", ZU_STATE_HOVER, RGB(0, 0, 200)},  // no hover colour: stays the normal one
        {"hover", ZU_STATE_HOVER, RGB(200, 0, 0)},
        {"hover", ZU_STATE_HOVER | ZU_STATE_DISABLED, RGB(0, 150, 0)},
    };
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg><text pos='0,0,-0,-0' class=") + c.cls + ">WWWW</text></dlg>",
                              RECT{0, 0, 60, 20});
        // Bits are added to the state the window already has, so 0 leaves it as loaded.
        root->ChildAt(0)->SetState(c.state, true);
        Dib dib(60, 20);
        HGDIOBJ fontBefore = GetCurrentObject(dib.Dc(), OBJ_FONT);
        // A colour that no case expects, so finding it again after painting shows that the old
        // value was restored and not merely left at a default.
        SetTextColor(dib.Dc(), RGB(1, 2, 3));
        root->PaintIntoRegion(dib.Dc(), nullptr);
        // Glyph shapes depend on the font, so only the presence of the exact colour is required
        // and not a pixel count.
        EXPECT_GT(dib.CountColour(RECT{0, 0, 60, 20}, c.expected), 0) << c.cls << " " << c.state;
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(dib.Dc()));
        EXPECT_EQ(fontBefore, GetCurrentObject(dib.Dc(), OBJ_FONT));
    }
}

TEST_F(ZuTree, ChildrenInheritTheContainersTextColour) {
    ZuLook::Look red;
    red.text = RGB(255, 0, 0);
    red.font = qortest::PlainFont();
    look.styles["red"] = red;
    // The text names no class of its own, so red pixels can only come from the style of the dialog
    // around it.
    auto root = host.Load("<dlg class=red><text pos='0,0,-0,-0'>WWWW</text></dlg>", RECT{0, 0, 60, 20});
    Dib dib(60, 20);
    root->PaintIntoRegion(dib.Dc(), nullptr);
    EXPECT_GT(dib.CountColour(RECT{0, 0, 60, 20}, RGB(255, 0, 0)), 0);
}

TEST_F(ZuTree, NotifyBitsReportMovesAndLeavesToTheDialog) {
    // notify=3 turns on both the move and the leave bit for the first text. The second has no
    // notify attribute and overlaps it only to show that its own moves stay silent.
    auto root = host.Load("<dlg><text id=5 pos='0,0,-0,-0' notify=3/><text id=6 pos='0,0,10,10'/></dlg>",
                          RECT{0, 0, 40, 40});
    root->ChildAt(0)->SendToWindow(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    root->ChildAt(0)->SendToWindow(WM_MOUSELEAVE);
    // This move must add nothing, which the count of exactly two below confirms.
    root->ChildAt(1)->SendToWindow(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    ASSERT_EQ(2, host.Count(ZN_WINDOW_EVENT));
    EXPECT_EQ(5u, host.dialogNotices[0].item);
    // The record names the class "wnd" and not the tag "text", so a receiver has to tell windows
    // apart by item id.
    EXPECT_EQ("wnd", host.dialogNotices[0].itemClass);
    EXPECT_EQ(3, host.dialogNotices[0].event);
    EXPECT_EQ(4, host.dialogNotices[1].event);
    // The objects are not real windows, so the notice gives the host as its sender, with the
    // view's control id. The object itself appears only as the item.
    EXPECT_EQ(host.Host(), host.dialogNotices[0].from);
    EXPECT_EQ(static_cast<UINT_PTR>(kZuViewControlId), host.dialogNotices[0].idFrom);
}

TEST_F(ZuTree, RepaintRequestsOnlyWhileTheWholeChainIsVisible) {
    auto root = host.Load("<dlg><dlg id=1 pos='0,0,-0,-0'><text id=2 pos='1,2,3,4'/></dlg></dlg>",
                          RECT{0, 0, 40, 40});
    CZuWindow* text = root->FindChildById(2);
    text->RequestRepaint();
    // Exactly one entry also shows that loading and placing the dialog made no repaint requests of
    // their own.
    ASSERT_EQ(1u, host.invalidations.size());
    EXPECT_EQ(text->Handle(), host.invalidations[0].item);
    // Unlike the other notices, a repaint request puts the object's id in idFrom and leaves the
    // sender window null. The item is the handle.
    EXPECT_EQ(2u, host.invalidations[0].idFrom);
    EXPECT_EQ(nullptr, host.invalidations[0].from);
    // Hides only the container between the root and the text. The text keeps its own visible
    // state, yet its next request is dropped because an ancestor is hidden.
    root->FindChildById(1)->SendToWindow(WM_SHOWWINDOW, 0);
    text->RequestRepaint();
    EXPECT_EQ(1u, host.invalidations.size());
    EXPECT_EQ(0, host.Count(ZN_INVALIDATE_RECT));  // the host keeps them
}

TEST_F(ZuTree, AttributesTheWindowDoesNotKnowFail) {
    // Attributes can be applied to a window that has neither a host nor a parent.
    CZuDialog window;
    // The two alignments use different words for the centre: align takes "center" and valign takes
    // "middle", and each rejects the other's word.
    const struct {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"align", "center", true},   {"align", "middle", false},  {"valign", "middle", true},
        {"valign", "center", false}, {"colour", "FFFFFF", false}, {"onlydrawchild", "1", true},
        {"notify", "1", true},
    };
    // Failure is a negative result, so zero and positive values both count as accepted.
    for (const auto& c : cases) EXPECT_EQ(c.ok, window.ApplyAttribute(c.name, c.value, true) >= 0) << c.name;
    // A refused value leaves the earlier one in place: valign was set to "middle" before "center"
    // was rejected.
    EXPECT_EQ(static_cast<UINT>(ZU_VALIGN_MIDDLE), window.VAlign());
    EXPECT_EQ(static_cast<UINT>(ZU_ALIGN_CENTER), window.HAlign());
}

TEST_F(ZuTree, ShowAttributeHidesOnZeroOrNonNumbers) {
    const struct {
        const char* show;
        bool hidden;
    } cases[] = {{"show=0", true}, {"show=abc", true}, {"show=1", false}, {"show=''", false}, {"", false}};
    for (const auto& c : cases) {
        auto root = host.Load(std::string("<dlg><text ") + c.show + "/></dlg>", RECT{0, 0, 10, 10});
        EXPECT_EQ(c.hidden, root->ChildAt(0)->HasState(ZU_STATE_HIDDEN)) << c.show;
    }
}

TEST_F(ZuTree, InnerTextExpandsStringReferences) {
    // Only string 12 is defined. A reference to the unknown 13 expands to nothing, and the literal
    // brackets show that the whole reference was removed.
    look.strings[12] = L"twelve";
    auto root = host.Load("<dlg><text>[%str12%][%str13%]</text></dlg>", RECT{0, 0, 10, 10});
    EXPECT_EQ(L"[twelve][]", root->ChildAt(0)->InnerText());
}

}  // namespace

}  // namespace qortest
