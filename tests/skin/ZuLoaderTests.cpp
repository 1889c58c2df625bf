// Reading the toolkit's documents: the program's own resources and loose hand-written input.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ModulePath.h"
#include "skin/ZuResource.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

// Checks loading from embedded resources and from short hand-written documents, then the lookups
// by id or name that follow. Strings, styles and skins live in static tables that outlast a test,
// so a test loads what it needs before it looks anything up, and a later load replaces what an
// earlier one left. Doc puts a UTF-8 mark, an XML declaration and CRLF before a hand-written body,
// so it reaches the loaders in the form the embedded documents have. The last two tests leave the
// tables aside and read the icon, version block and manifest back from built binaries.
std::string Doc(const std::string& body) {
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + body;
}

// Goes through the four embedded documents by id. The byte checks come before the parse, so a
// document saved without its mark or with bare line feeds shows up as that and not as a parse
// error.
TEST(ZuResourceDocuments, ProgramDocumentsAreUtf8WithMarkCrlfAndTheirRoots) {
    const struct {
        int id;
        const char* root;
    } docs[] = {{1, "layer"}, {60000, "skins"}, {60001, "style"}, {60002, "string"}};
    for (const auto& d : docs) {
        SCOPED_TRACE(d.id);
        std::string text;
        ASSERT_TRUE(ZuResource::Load(L"xml", d.id, text));
        // With a start position of 0, rfind can match at index 0 and nowhere else, so this is a
        // starts-with test.
        EXPECT_EQ(0u, text.rfind("\xEF\xBB\xBF", 0));
        EXPECT_NE(std::string::npos, text.find("\r\n"));
        // The explicit count of 1 makes the NUL itself the character to look for. Without it the
        // literal would count as an empty set, nothing would ever be found and the check would
        // pass on any text.
        EXPECT_EQ(std::string::npos, text.find_first_of("\0", 0, 1)) << "no NUL inside the bytes";
        TiXmlDocument xml;
        EXPECT_NE(nullptr, ZuXml::ParseRoot(xml, text, d.root));
    }
}

// The string starts out filled, so an empty result proves that a failed load clears its output and
// does not just leave it alone.
TEST(ZuResourceDocuments, MissingResourceLeavesTextEmpty) {
    std::string text = "left over";
    EXPECT_FALSE(ZuResource::Load(L"xml", 4711, text));
    EXPECT_TRUE(text.empty());
    // The test above loads 60002 as type "xml", so the failure here can come from the type and not
    // from the id.
    EXPECT_FALSE(ZuResource::Load(L"png", 60002, text)) << "the type takes part in the lookup";
}

TEST(ZuResourceDocuments, LayoutReadsUnquotedValuesUpToSlash) {
    std::string text;
    ASSERT_TRUE(ZuResource::Load(L"xml", 1, text));
    // The document owns its elements. It has to stay alive as long as the element pointers taken
    // from it below are in use.
    TiXmlDocument xml;
    const TiXmlElement* layer = ZuXml::ParseRoot(xml, text, "layer");
    ASSERT_NE(nullptr, layer);
    EXPECT_STREQ("490", layer->Attribute("width"));
    EXPECT_STREQ("frame_dlg_with_button", layer->Attribute("frame"));
    const TiXmlElement* close = layer->FirstChildElement("header")->FirstChildElement("imgbtn");
    ASSERT_NE(nullptr, close);
    EXPECT_STREQ("hand", close->Attribute("class"));  // written class=hand/>
    EXPECT_STREQ("-40,1", close->Attribute("pos"));
    const TiXmlElement* check = layer->FirstChildElement("footer")->FirstChildElement("check");
    ASSERT_NE(nullptr, check);
    // This compares bytes. It holds when the compiler stores narrow literals as UTF-8, the
    // encoding of the document.
    EXPECT_STREQ("下次在线升级时自动尝试启用此功能", check->GetText());
}

TEST(ZuString, ProgramStrings) {
    ASSERT_NE(0, ZuString::LoadStrings(60002));
    const struct {
        int id;
        const wchar_t* text;
    } cases[] = {
        {1, L"会员特权 - %s"},
        {2, L"正在进行升级"},
        {3, L"正在为您启用%s功能，请稍候..."},
        {4, L"正在进行升级，请稍候..."},
        {5, L"功能启用失败，可能由于网络原因，请稍候重试。（错误码 0x%08X）"},
        {6, L"升级失败，可能由于网络原因，请稍候重试。（错误码 0x%08X）"},
        {7, L"功能启用失败：升级文件未通过发布签名验证。（错误码 0x%08X）"},
        {8, L"升级失败：升级文件未通过发布签名验证。（错误码 0x%08X）"},
        {9, L"功能启用失败：服务器证书未通过验证，无法确认连接的是升级服务器。（错误码 0x%08X）"},
        {10, L"升级失败：服务器证书未通过验证，无法确认连接的是升级服务器。（错误码 0x%08X）"},
        {11,
         L"功能启用失败：本机升级设置有误（qorver.dat 中的 pubkey），请重新安装本程序。（错误码 0x%08X）"},
        {12, L"升级失败：本机升级设置有误（qorver.dat 中的 pubkey），请重新安装本程序。（错误码 0x%08X）"},
    };
    for (const auto& c : cases) {
        const std::wstring* text = ZuString::GetString(c.id);
        ASSERT_NE(nullptr, text) << c.id;
        EXPECT_EQ(c.text, *text) << c.id;
    }
    EXPECT_EQ(nullptr, ZuString::GetString(13));
}

// Rows where two rules meet are the telling ones. In the row with a missing id, reading it as 0
// would let "lost" win over "zero", because the first of two equal ids is kept; getting "zero"
// proves the element was skipped. Ids are read as a sign and leading digits, so "+12x" gives 12,
// "abc" gives 0 and "-3" gives -3.
TEST(ZuString, DocumentCases) {
    const struct {
        const char* what;
        std::string doc;
        // Exact return value of the load. It reports on the document and not on the looked-up id:
        // the row with the undefined id still expects 1.
        int loaded;
        int id;
        const wchar_t* text;  // null: no entry
    } cases[] = {
        {"first of two equal ids wins", "<string><s id=1>first</s><s id=1>second</s></string>", 1, 1,
         L"first"},
        {"empty body is an empty text", "<string><s id=2></s></string>", 1, 2, L""},
        {"self-closed element is an empty text", "<string><s id=2/></string>", 1, 2, L""},
        {"undefined id", "<string><s id=1>a</s></string>", 1, 9, nullptr},
        {"element without id is skipped", "<string><s>lost</s><s id=0>zero</s></string>", 1, 0, L"zero"},
        {"id digits stop at a letter", "<string><s id=+12x>twelve</s></string>", 1, 12, L"twelve"},
        {"id without digits is 0", "<string><s id=abc>nought</s></string>", 1, 0, L"nought"},
        {"negative id", "<string><s id=-3>minus</s></string>", 1, -3, L"minus"},
        {"other child elements are not strings", "<string><t id=1>no</t><s id=1>yes</s></string>", 1, 1,
         L"yes"},
        {"entities and UTF-8", "<string><s id=1>A&amp;B 升级</s></string>", 1, 1, L"A&B 升级"},
        {"wrong root loads nothing", "<strings><s id=1>x</s></strings>", 0, 1, nullptr},
        {"document that does not parse", "<string><s id=1>x</string>", 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one static table, so each load must also clear away the row before it.
        EXPECT_EQ(c.loaded, ZuString::LoadStringsFromText(Doc(c.doc)));
        const std::wstring* text = ZuString::GetString(c.id);
        if (!c.text) {
            // Null is told apart from an empty text, which is a valid entry. The wrong-root row
            // asks for id 1, which the row before it had filled, so null there also shows that a
            // rejected document empties the table.
            EXPECT_EQ(nullptr, text);
        } else {
            ASSERT_NE(nullptr, text);
            EXPECT_EQ(c.text, *text);
        }
    }
}

// Id 1 would survive if the second load merged into the first, and id 2 would still read "b" if
// the rule that the first definition wins reached across loads. Null and "c" rule out both.
TEST(ZuString, ReloadReplacesTheWholeTable) {
    ZuString::LoadStringsFromText(Doc("<string><s id=1>a</s><s id=2>b</s></string>"));
    ZuString::LoadStringsFromText(Doc("<string><s id=2>c</s></string>"));
    EXPECT_EQ(nullptr, ZuString::GetString(1));
    ASSERT_NE(nullptr, ZuString::GetString(2));
    EXPECT_EQ(L"c", *ZuString::GetString(2));
    EXPECT_EQ(0, ZuString::LoadStrings(4711));
    EXPECT_EQ(nullptr, ZuString::GetString(2)) << "a missing document leaves the table empty";
}

// The values of a style nobody defined, which GetStyle hands out for an unknown name instead of
// failing. The tests below use it to show that a class was not found, so a changed default must be
// changed here too.
void ExpectDefaultStyle(const ZuStyle& s) {
    EXPECT_EQ(ZuRead::kNoColour, s.bgColour);
    EXPECT_EQ(ZuRead::kNoColour, s.textColour);
    EXPECT_EQ(ZuRead::kNoColour, s.hoverColour);
    EXPECT_EQ(0xCCCCCCu, s.disabledColour);
    // In numbers this is 0x20 | 0x08 = 0x28. A style that sets its own text mode replaces the
    // whole value, as "normalbtn" does with 0x25.
    EXPECT_EQ(static_cast<UINT>(DT_SINGLELINE | DT_BOTTOM), s.textMode);
    EXPECT_EQ(nullptr, s.font);
    EXPECT_EQ(0, s.xMargin);
    EXPECT_EQ(20, s.lineSpacing);
    EXPECT_EQ(32512u, s.cursor);
    EXPECT_TRUE(s.skin.empty());
}

// Spot checks on the program's own styles. GetStyle returns a reference in every case, so a
// misspelt class name shows up as default values and not as a null.
TEST(ZuStyleTable, ProgramStyles) {
    ASSERT_NE(0, ZuStyleTable::LoadStyles(60001));
    const ZuStyle& title = ZuStyleTable::GetStyle("title");
    EXPECT_EQ(RGB(0xD2, 0x16, 0x15), title.textColour);
    ASSERT_NE(nullptr, title.font);
    const ZuStyle& button = ZuStyleTable::GetStyle("normalbtn");
    EXPECT_EQ("normalbtn", button.skin);
    // 0x25 is DT_SINGLELINE 0x20, DT_VCENTER 0x04 and DT_CENTER 0x01, so the default's DT_BOTTOM
    // must be gone.
    EXPECT_EQ(0x25u, button.textMode);
    EXPECT_EQ(32649u, button.cursor);
    EXPECT_EQ(9, ZuStyleTable::GetStyle("body").xMargin);
    EXPECT_EQ(0, ZuStyleTable::GetStyle("body").yMargin);
    EXPECT_EQ(10, ZuStyleTable::GetStyle("footer").yMargin);
    EXPECT_EQ(RGB(0, 0xA2, 0xE8), ZuStyleTable::GetStyle("blue2link").textColour);
    EXPECT_EQ(32649u, ZuStyleTable::GetStyle("hand").cursor);
    ExpectDefaultStyle(ZuStyleTable::GetStyle("nosuchclass"));
    ExpectDefaultStyle(ZuStyleTable::GetStyle(""));
}

// One document holds all the cases, so the entries also prove that a skipped or repeated element
// does not stop the ones after it from loading.
TEST(ZuStyleTable, DocumentCases) {
    ZuStyleTable::LoadStylesFromText(
        Doc("<style>\r\n"
            "<class name=a crtext=FF0000/>\r\n"
            "<class name=a crtext=00FF00/>\r\n"  // second definition: ignored
            "<class NAME=Big x-margin=3/>\r\n"   // the naming attribute in any case
            "<class crtext=0000FF/>\r\n"         // no name: skipped
            "<class name=m margin=10 x-margin=9/>\r\n"
            "<class name=n x-margin=9 margin=10/>\r\n"
            "<class name=hand cursor=hand/>\r\n"
            "<other name=o crtext=0000FF/>\r\n"
            "</style>"));
    // Colours are written red first, while a COLORREF keeps red in its low byte. FF0000 must
    // therefore become 0x000000FF; taken over as a plain number it would be blue.
    EXPECT_EQ(RGB(255, 0, 0), ZuStyleTable::GetStyle("a").textColour);
    EXPECT_EQ(3, ZuStyleTable::GetStyle("Big").xMargin);
    ExpectDefaultStyle(ZuStyleTable::GetStyle("big"));  // lookups are exact
    // Attributes take effect in written order, and margin sets both directions. For "m", margin=10
    // gives 10 and 10, then x-margin=9 leaves 9 and 10. For "n", the later margin=10 overwrites
    // the 9, which gives 10 and 10.
    EXPECT_EQ(9, ZuStyleTable::GetStyle("m").xMargin);
    EXPECT_EQ(10, ZuStyleTable::GetStyle("m").yMargin);
    EXPECT_EQ(10, ZuStyleTable::GetStyle("n").xMargin);
    EXPECT_EQ(10, ZuStyleTable::GetStyle("n").yMargin);
    EXPECT_EQ(32649u, ZuStyleTable::GetStyle("hand").cursor) << "the value ends before the slash";
    // The element is named "other", so its name and colour are not taken although both are well
    // formed.
    ExpectDefaultStyle(ZuStyleTable::GetStyle("o"));
}

// The program's "body" has an x margin of 9, and so has the one in the rejected document. Getting
// the default back therefore proves two things at once: the old table is gone and the new document
// was not read.
TEST(ZuStyleTable, WrongRootKeepsOnlyTheDefault) {
    ZuStyleTable::LoadStyles(60001);
    EXPECT_EQ(0, ZuStyleTable::LoadStylesFromText(Doc("<styles><class name=body x-margin=9/></styles>")));
    ExpectDefaultStyle(ZuStyleTable::GetStyle("body"));
    ExpectDefaultStyle(ZuStyleTable::GetStyle(""));
    // Loads the real styles again, so that "title" exists before the missing document has to clear
    // it.
    ZuStyleTable::LoadStyles(60001);
    EXPECT_EQ(0, ZuStyleTable::LoadStyles(4711));
    ExpectDefaultStyle(ZuStyleTable::GetStyle("title"));
}

// Checks that each named skin was built as the class for its element, by the tag it reports, and
// that sizes come from the images behind it.
TEST(ZuSkinTable, ProgramSkinsByKind) {
    ASSERT_NE(0, ZuSkinTable::LoadSkins(60000));
    const struct {
        const char* name;
        const char* kind;
    } skins[] = {
        {"frame_dlg_with_button", "imgframe"},
        {"btn_sys_close_only", "png"},
        {"progress_bg", "imghorzex"},
        {"progress_pos", "imghorzex"},
        {"bg_content", "png"},
        {"bg_remote", "png"},
        {"normalbtn", "button"},
    };
    for (const auto& s : skins) {
        CZuSkinBase* skin = ZuSkinTable::GetSkin(s.name);
        ASSERT_NE(nullptr, skin) << s.name;
        EXPECT_STREQ(s.kind, skin->GetTagName()) << s.name;
        EXPECT_TRUE(skin->MatchesTag(s.kind));
    }
    EXPECT_EQ(32, ZuSkinTable::GetSkin("btn_sys_close_only")->GetSkinSize().cx);
    EXPECT_EQ(18, ZuSkinTable::GetSkin("btn_sys_close_only")->GetSkinSize().cy);
    EXPECT_EQ(450, ZuSkinTable::GetSkin("bg_content")->GetSkinSize().cx);
    EXPECT_EQ(158, ZuSkinTable::GetSkin("bg_remote")->GetSkinSize().cy);
    EXPECT_EQ(17, ZuSkinTable::GetSkin("progress_bg")->GetSkinSize().cy);
    EXPECT_EQ(13, ZuSkinTable::GetSkin("progress_pos")->GetSkinSize().cy);
    // Skin names are compared exactly, as class names are: "normalbtn" exists, "Normalbtn" does
    // not.
    EXPECT_EQ(nullptr, ZuSkinTable::GetSkin("Normalbtn"));
}

// The tag a skin reports must be the word it was created from. The refused words are near misses
// in case or spelling, plus the empty string, and they must give null and not some default kind.
TEST(ZuSkinTable, CreateSkinKnowsTheSixKindsExactly) {
    for (const char* kind : {"imglst", "imgframe", "button", "imghorzex", "gradation", "png"}) {
        auto skin = ZuSkinTable::CreateSkin(kind);
        ASSERT_NE(nullptr, skin) << kind;
        EXPECT_STREQ(kind, skin->GetTagName());
    }
    for (const char* kind : {"Imgframe", "PNG", "imglist", "", "skin"})
        EXPECT_EQ(nullptr, ZuSkinTable::CreateSkin(kind)) << kind;
}

TEST(ZuSkinTable, DocumentCases) {
    EXPECT_NE(0, ZuSkinTable::LoadSkinsFromText(
                     Doc("<skins>\r\n"
                         "<Imgframe name=capital src=901 left=6 top=30/>\r\n"  // unknown kind
                         "<imgframe NAME=upper src=901 left=6 top=30/>\r\n"    // naming attribute in capitals
                         "<imglst name=first src=902 subwidth=7/>\r\n"
                         "<imglst name=first src=902/>\r\n"         // second definition: discarded
                         "<imglst src=902/>\r\n"                    // no name
                         "<png name=late subwidth=4 src=901/>\r\n"  // src after subwidth still loads
                         "<gradation name=g from=FF0000 to=0000FF bogus=1/>\r\n"
                         "</skins>")));
    // Case matters differently in two places: the element name must match exactly, so "Imgframe"
    // is dropped, while the naming attribute is accepted as NAME.
    EXPECT_EQ(nullptr, ZuSkinTable::GetSkin("capital"));
    ASSERT_NE(nullptr, ZuSkinTable::GetSkin("upper"));
    EXPECT_STREQ("imgframe", ZuSkinTable::GetSkin("upper")->GetTagName());
    ASSERT_NE(nullptr, ZuSkinTable::GetSkin("first"));
    // Bitmap 902 is 28 pixels wide, and the second definition has no subwidth. A width of 7 shows
    // that the first definition stayed.
    EXPECT_EQ(7, ZuSkinTable::GetSkin("first")->GetSkinSize().cx);
    ASSERT_NE(nullptr, ZuSkinTable::GetSkin("late"));
    EXPECT_EQ(4, ZuSkinTable::GetSkin("late")->GetSkinSize().cx);
    // The height is not written in the element, so 4 can only come from the image. That proves src
    // was still loaded after subwidth.
    EXPECT_EQ(4, ZuSkinTable::GetSkin("late")->GetSkinSize().cy);
    EXPECT_NE(nullptr, ZuSkinTable::GetSkin("g")) << "an unknown attribute does not stop loading";
}

// Each failing load follows a good one and is checked with a name the good one had defined, so
// null means the table was cleared. The rejected root even holds a "bg_content" of its own.
TEST(ZuSkinTable, WrongRootOrMissingDocumentLoadsNothing) {
    ZuSkinTable::LoadSkins(60000);
    EXPECT_EQ(0, ZuSkinTable::LoadSkinsFromText(Doc("<skin><png name=bg_content src=2/></skin>")));
    EXPECT_EQ(nullptr, ZuSkinTable::GetSkin("bg_content"));
    ZuSkinTable::LoadSkins(60000);
    EXPECT_EQ(0, ZuSkinTable::LoadSkins(4711));
    EXPECT_EQ(nullptr, ZuSkinTable::GetSkin("normalbtn"));
    // Cut off inside a tag, and without mark or declaration: a parse error must end the load with
    // 0, not leave a half-read skin behind.
    EXPECT_EQ(0, ZuSkinTable::LoadSkinsFromText("<skins><png name=x"));
    EXPECT_EQ(nullptr, ZuSkinTable::GetSkin("x"));
}

}  // namespace

namespace {

// Reads the icon group from the running test executable, so that binary has to carry the resources
// with it.
TEST(ZuResourceDocuments, IconGroupAndVersionBlock) {
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC group = ::FindResourceW(self, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(nullptr, group);
    // GRPICONDIR: reserved, type, count, then one 14-byte entry per image (width byte first).
    const BYTE* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(self, group)));
    ASSERT_NE(nullptr, dir);
    const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
    ASSERT_EQ(3, count);
    std::set<int> widths;
    // Entries start after the 6-byte header, so the width bytes sit at offsets 6, 20 and 34.
    for (int i = 0; i < count; ++i) widths.insert(dir[6 + 14 * i]);
    // The set makes the order of the images irrelevant. With a count of 3, three different widths
    // also mean that none occurs twice.
    EXPECT_EQ((std::set<int>{16, 32, 48}), widths);

    const std::wstring path = qor::GetProgramPath();
    ASSERT_FALSE(path.empty());
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    // VerQueryValueW returns pointers into the block and copies nothing, so the vector must
    // outlive this pointer and the strings below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers, high word first: 0x00010000 is 1.0 and 0x00000001 is
    // 0.1, together version 1.0.0.1.
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00000001u, fixed->dwFileVersionLS);
    for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductVersion"}) {
        wchar_t* value = nullptr;
        // The folder name is the language 0x0804 followed by the code page 0x04B0, which is 1200,
        // Unicode. Resources built under another language would not be found by this path.
        std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
        EXPECT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << key;
    }
    wchar_t* original = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\OriginalFilename",
                                 reinterpret_cast<void**>(&original), &length));
    EXPECT_STREQ(L"qorupd.exe", original);
}

// The manifest, read back from the built program: no elevation, the systems it was made for, and
// the common controls that give message boxes and tooltips the system's look.
TEST(ZuResourceDocuments, TheProgramCarriesItsApplicationManifest) {
    const std::wstring exe = qortest::PathFromEnv("QOR_EXE");
    ASSERT_FALSE(exe.empty()) << "QOR_EXE not set";
    // Maps the file for its resources without running its code or loading what it imports.
    HMODULE program =
        ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, program);
    HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(nullptr, found) << "no manifest with id 1";
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(program, found)));
    ASSERT_NE(nullptr, bytes);
    // Copied with its size because resource data need not end in a NUL, and copied now because the
    // pointer is dead once the module is freed.
    const std::string text(bytes, ::SizeofResource(program, found));
    ::FreeLibrary(program);

    TiXmlDocument xml;
    xml.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(xml.Error()) << xml.ErrorDesc();
    // A TiXmlHandle passes a null on through the whole chain, so a missing element at any depth
    // ends in one null check instead of a crash.
    TiXmlHandle assembly = TiXmlHandle(&xml).FirstChildElement("assembly");
    ASSERT_NE(nullptr, assembly.ToElement());
    EXPECT_STREQ("1.0", assembly.ToElement()->Attribute("manifestVersion"));

    const TiXmlElement* level = assembly.FirstChildElement("trustInfo")
                                    .FirstChildElement("security")
                                    .FirstChildElement("requestedPrivileges")
                                    .FirstChildElement("requestedExecutionLevel")
                                    .ToElement();
    ASSERT_NE(nullptr, level);
    EXPECT_STREQ("asInvoker", level->Attribute("level"));
    EXPECT_STREQ("false", level->Attribute("uiAccess"));

    // Collected in a set, so the order in the manifest does not matter, but an extra, absent or
    // id-less entry makes the comparison fail.
    std::set<std::string> systems;
    for (const TiXmlElement* os = assembly.FirstChildElement("compatibility")
                                      .FirstChildElement("application")
                                      .FirstChildElement("supportedOS")
                                      .ToElement();
         os; os = os->NextSiblingElement("supportedOS"))
        systems.insert(os->Attribute("Id") ? os->Attribute("Id") : "");
    EXPECT_EQ((std::set<std::string>{"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                                     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                                     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}),  // 10 and 11
              systems);

    const TiXmlElement* controls = assembly.FirstChildElement("dependency")
                                       .FirstChildElement("dependentAssembly")
                                       .FirstChildElement("assemblyIdentity")
                                       .ToElement();
    ASSERT_NE(nullptr, controls);
    EXPECT_STREQ("Microsoft.Windows.Common-Controls", controls->Attribute("name"));
    EXPECT_STREQ("6.0.0.0", controls->Attribute("version"));
    EXPECT_STREQ("win32", controls->Attribute("type"));
    EXPECT_STREQ("6595b64144ccf1df", controls->Attribute("publicKeyToken"));
}

}  // namespace

}  // namespace qortest
