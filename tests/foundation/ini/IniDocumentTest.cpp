/*
 * Pins down how ZUIni::Document turns bytes into sections and keys, from single grammar lines up
 * to whole files. Most tests build a byte string, parse it and compare a one-line dump of the
 * document with the expected text, so names, values and order are checked together. The lookup
 * tests work on handles instead, because access through a handle or an index adds what is missing
 * while the Has functions do not. The file tests write into scratch folders and cover failed,
 * shared, empty and very large files, including whether the document keeps its earlier content.
 * The encoding tests need 936 as the active code page.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

// The text as UTF-16 with its mark, so the case tables can be written as wide literals.
std::string Utf16Bytes(const std::wstring& text) {
    std::string bytes("\xFF\xFE", 2);
    // Copies by length, so NULs inside the text are kept. L"[s]" becomes 8 bytes: two for the mark
    // and two for each character.
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// The document as one line per section and key in iteration order: "[name]k=v|k=v|".
std::wstring Dump(ZUIni::Document& doc) {
    std::wstring out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        out += L"[" + it->first + L"]";
        for (const auto& kv : it->second) out += kv.first + L"=" + kv.second + L"|";
    }
    return out;
}

// A byte literal with its embedded NULs.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
    // N counts the terminator that the compiler adds, hence N - 1. "[s]\na=1\0b=2" gives 11 bytes,
    // while a string built from the bare pointer would stop after 7 and the parser would never see
    // the NUL.
    return std::string(s, N - 1);
}

// EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. If Parse
// fails, the failure is recorded and the dump is still compared.
std::wstring ParseAndDump(const std::string& bytes) {
    ZUIni::Document doc;
    EXPECT_EQ(S_OK, doc.Parse(bytes.data(), bytes.size()));
    return Dump(doc);
}

std::wstring DataFile(const char* name) {
    return qortest::WindowsPath(qortest::SourceDir() + "/tests/foundation/ini/data/" + name);
}

// A fresh file in a scratch folder, removed with it at the end of the test.
class TempFile {
public:
    // Only forms the path; the file does not exist until Write is called.
    explicit TempFile(const wchar_t* name) : path_(dir_ / name) {}
    void Write(const std::string& bytes) const { qortest::WriteFileBytes(path_, bytes); }
    const std::wstring& Path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in declaration order, and path_ is
    // built from this folder.
    qortest::ScratchFolder dir_;
    std::wstring path_;
};

// The texts are plain pointers, read up to their first NUL, so a case with a NUL inside the text
// cannot go into such a table and is checked separately after the loop.
struct GrammarCase {
    const char* what;
    const wchar_t* text;
    const wchar_t* dump;
};

// Each row isolates one rule, and its dump shows what was dropped as well as what was kept. In the
// row with "[b" inside section a, y=2 must vanish: the broken header ends section a, and without
// that rule the line would be added to it. In the ordering row p10 precedes p2 because names
// compare character by character, '1' before '2', not as numbers.
TEST(IniGrammar, LinesReadExactlyAsTheGrammarSays) {
    const GrammarCase cases[] = {
        {"blanks around key and = are dropped; the value keeps further =", L"[s]\n  key  =  a = b  \n",
         L"[s]key=a = b|"},
        {"a line ending right after = gives an empty value", L"[s]\nk=\n", L"[s]k=|"},
        {"a line beginning with = is ignored", L"[s]\n=v\n  = w\n", L"[s]"},
        {"a line without = is ignored", L"[s]\njunk line\nk=v", L"[s]k=v|"},
        {"blanks inside the brackets are not part of the name", L"[  sec  ]\nk=v", L"[sec]k=v|"},
        {"text after ] is ignored", L"[s] x=1 ; y\nk=v", L"[s]k=v|"},
        {"an empty header and its key lines are ignored", L"[]\nk=v\n[ \t]\nj=w\n[s]\nz=1", L"[s]z=1|"},
        {"a header without ] and its key lines are ignored", L"[s\nk=v\n[t]\nj=w", L"[t]j=w|"},
        {"a broken header inside a section leaves the section", L"[a]\nx=1\n[b\ny=2\n[c]\nz=3",
         L"[a]x=1|[c]z=3|"},
        {"key lines before the first header are ignored", L"k=v\n;c\n[s]\nj=w", L"[s]j=w|"},
        {"headers differing in ASCII case make one section, first spelling kept", L"[Info]\nc=1\n[INFO]\nd=2",
         L"[Info]c=1|d=2|"},
        {"a key given twice keeps the last value and the first spelling", L"[s]\nKey=1\nKEY=2\nkey=3",
         L"[s]Key=3|"},
        {"letters outside ASCII are not folded", L"[\u00c9]\na=1\n[\u00e9]\nb=2",
         L"[\u00c9]a=1|[\u00e9]b=2|"},
        {"; starts a comment only at the beginning of a line", L"[s]\n;k=v\n   ;x=y\nk2=v ; not a comment",
         L"[s]k2=v ; not a comment|"},
        {"quotes and # are ordinary characters", L"[s]\n#k=\"v\"", L"[s]#k=\"v\"|"},
        {"tab, vertical tab and form feed are white space", L"\t[s]\v\n\fk\t=\tv\v\f\n", L"[s]k=v|"},
        {"sections iterate in folded order, p10 before p2", L"[p2]\n[p10]\n[B]\n[a]\n", L"[a][B][p10][p2]"},
        {"an empty text has no sections", L"", L""},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the description names the row that
    // failed.
    for (const GrammarCase& c : cases) {
        EXPECT_EQ(std::wstring(c.dump), ParseAndDump(Utf16Bytes(c.text))) << c.what;
    }
    // A NUL ends the text, in UTF-16 and in byte texts.
    EXPECT_EQ(L"[s]k=v|", ParseAndDump(Utf16Bytes(std::wstring(L"[s]\nk=v\0\nj=w", 13))));
    // Bytes passes on the part after the NUL, so the missing j=w is the parser's doing and not a
    // literal that was cut short.
    EXPECT_EQ(L"[s]k=v|", ParseAndDump(Bytes("[s]\nk=v\0\nj=w")));
}

TEST(IniGrammar, CrLfAndCrLfLineEndsParseAlike) {
    // The lines mix entries that must survive with ones that must not. k0 stands before any
    // header, "[b" has no closing bracket and so takes y=2 with it, and z splits at its first =
    // only, giving the value 3=4.
    const std::wstring lines[] = {L";c", L"k0=before", L"[a]", L"x = 1", L"",
                                  L"[b", L"y=2",       L"[c]", L"z=3=4", L";"};
    // Two-character ends need no special result: if each character ends a line, the extra line is
    // empty and adds nothing.
    for (const wchar_t* end : {L"\n", L"\r", L"\r\n", L"\n\r"}) {
        std::wstring text;
        for (const std::wstring& l : lines) text += l + end;
        EXPECT_EQ(L"[a]x=1|[c]z=3=4|", ParseAndDump(Utf16Bytes(text)));
    }
}

// Both texts contain section b, so a parser that merged instead of starting afresh would show
// [a]k=1|[b]j=2|x=3|.
TEST(IniDocument, ParseEmptiesTheDocumentFirst) {
    ZUIni::Document doc;
    std::string first = Utf16Bytes(L"[a]\nk=1\n[b]\nj=2");
    std::string second = Utf16Bytes(L"[b]\nx=3");
    ASSERT_EQ(S_OK, doc.Parse(first.data(), first.size()));
    ASSERT_EQ(S_OK, doc.Parse(second.data(), second.size()));
    EXPECT_EQ(L"[b]x=3|", Dump(doc));
}

// The input is a std::string, not a pointer, because several cases contain NUL bytes.
struct EncodingCase {
    const char* what;
    std::string bytes;
    const wchar_t* dump;
};

TEST(IniEncoding, MarksAndCodePage) {
    // The tests run with the thread code page 936.
    ASSERT_EQ(936u, ::GetACP());
    const EncodingCase cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF[s]\nk=\xC3\xA9", L"[s]k=\u00e9|"},
        {"code page without mark", "[s]\nk=\xD6\xD0", L"[s]k=\u4e2d|"},
        {"UTF-8 mark only", "\xEF\xBB\xBF", L""},
        {"UTF-16 mark only", "\xFF\xFE", L""},
        {"a text shorter than a mark is code page text", "\xFF", L""},
        {"UTF-16 with an odd trailing byte drops the byte", Bytes("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0X"),
         L"[s]k=v|"},
        {"a UTF-16 big-endian mark is not recognised", Bytes("\xFE\xFF\0[\0s\0]\0\n\0k\0=\0v"), L""},
        {"broken UTF-8 does not lose the rest of the file", "\xEF\xBB\xBF[s]\na=\xFF\xFE\nb=2",
         L"[s]a=\ufffd\ufffd|b=2|"},
        {"converted text ends at its first NUL byte", Bytes("[s]\na=1\0b=2"), L"[s]a=1|"},
        {"UTF-8 mark seen as code page text when not at the start", " \xEF\xBB\xBF[s]", L""},
    };
    for (const EncodingCase& c : cases) {
        EXPECT_EQ(std::wstring(c.dump), ParseAndDump(c.bytes)) << c.what;
    }
}

TEST(IniEncoding, SameChineseDocumentInThreeEncodingsGivesTheSameDocument) {
    // Sections and keys appear in folded order, so ASCII names such as info and Ver come before
    // the Chinese ones. The value holding a second = must come through whole.
    const wchar_t* expected =
        L"[info]c=0|"
        L"[\u4e3b\u7a0b\u5e8f]FN=\u4f1a\u5458\u4e2d\u5fc3\\\u4e3b\u7a0b\u5e8f.dll|Ver=2.0.0.2|"
        L"\u8bf4\u660e=\u5347\u7ea7 = \u5b8c\u6210|"
        L"[\u7ec4\u4ef6]FN=\u7ec4\u4ef6.dat|\u540d\u79f0=\u5b89\u5168\u536b\u58eb|";
    for (const char* name : {"chinese.utf8.ini", "chinese.utf16.ini", "chinese.cp936.ini"}) {
        ZUIni::Document doc;
        ASSERT_EQ(S_OK, doc.LoadFile(DataFile(name))) << name;
        EXPECT_EQ(std::wstring(expected), Dump(doc)) << name;
        EXPECT_EQ(L"2.0.0.2", doc.Section(L"\u4e3b\u7a0b\u5e8f").Key(L"ver").GetString()) << name;
    }
}

TEST(IniLookup, AccessCreatesWhatIsMissingAndTestsCreateNothing) {
    ZUIni::Document doc;
    std::string text = Utf16Bytes(L"[Info]\nc=2\n");
    ASSERT_EQ(S_OK, doc.Parse(text.data(), text.size()));

    EXPECT_TRUE(doc.HasSection(L"INFO"));
    EXPECT_FALSE(doc.HasSection(L"other"));
    EXPECT_FALSE(doc.HasSection(L"other"));  // testing did not create it
    // Lookup ignores ASCII case, but the handle reports the spelling in the file, Info.
    ZUIni::SectionHandle info = doc.Section(L"info");
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(L"Info", info.Name());
    EXPECT_TRUE(info.HasKey(L"C"));
    EXPECT_EQ(2u, info.Key(L"C").GetNumber());

    EXPECT_FALSE(info.HasKey(L"p0"));
    // A key created by access reads as an empty string and 0, just like one the file left empty.
    // Code that has to tell a missing key from an empty one must call HasKey before Key.
    ZUIni::KeyHandle p0 = info.Key(L"p0");
    EXPECT_TRUE(p0.IsValid());
    EXPECT_EQ(L"", p0.GetString());
    EXPECT_EQ(0u, p0.GetNumber());
    EXPECT_TRUE(info.HasKey(L"p0"));  // key access added it, empty

    // The index operator creates a missing section in the same way as Section().
    ZUIni::SectionHandle other = doc[L"other"];
    EXPECT_TRUE(other.IsValid());
    EXPECT_TRUE(doc.HasSection(L"other"));
    EXPECT_EQ(L"", other[L"x"].GetString());
}

TEST(IniLookup, NullAndEmptyNamesGiveInvalidHandlesThatReadEmpty) {
    ZUIni::Document doc;
    EXPECT_FALSE(doc.Section(static_cast<const wchar_t*>(nullptr)).IsValid());
    EXPECT_FALSE(doc.Section(L"").IsValid());
    EXPECT_FALSE(doc.HasSection(static_cast<const wchar_t*>(nullptr)));
    // The refused names must not have added a section.
    EXPECT_EQ(0u, doc.SectionCount());

    // Calls on an invalid handle can be chained without a check at each step: its keys are invalid
    // too, and they read as an empty string and 0.
    ZUIni::SectionHandle invalid = doc.Section(L"");
    EXPECT_FALSE(invalid.HasKey(L"k"));
    EXPECT_FALSE(invalid.Key(L"k").IsValid());
    EXPECT_EQ(L"", invalid.Key(L"k").GetString());
    EXPECT_EQ(0u, invalid.Key(L"k").GetNumber());

    // A valid section refuses empty and null key names as well. Looking up S afterwards finds s
    // again, so the count stays at 1.
    ZUIni::SectionHandle s = doc.Section(L"s");
    EXPECT_FALSE(s.Key(L"").IsValid());
    EXPECT_FALSE(s.Key(static_cast<const wchar_t*>(nullptr)).IsValid());
    EXPECT_FALSE(s.HasKey(L""));
    EXPECT_EQ(L"s", doc.Section(L"S").Name());
    EXPECT_EQ(1u, doc.SectionCount());
}

TEST(IniLookup, NumbersReadAsWcstoulReadsThem) {
    struct Case {
        const wchar_t* value;
        unsigned long number;
    } cases[] = {
        {L"123", 123u},
        {L"007", 7u},
        {L"12ab", 12u},
        {L"2.0.0.1", 2u},
        {L"", 0u},
        {L"abc", 0u},
        {L"0x10", 0u},
        {L"+7", 7u},
        {L"-1", 4294967295u},
        {L"-5", 4294967291u},
        {L"4294967295", 4294967295u},
        {L"4294967296", 4294967295u},
        {L"99999999999999999999", 4294967295u},
        {L"3512316914", 3512316914u},
    };
    // All values go into one section under k0, k1 and so on, so each one passes through the parser
    // before it is read as a number.
    std::wstring text = L"[n]\n";
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        text += L"k" + std::to_wstring(i) + L"=" + cases[i].value + L"\n";
    }
    ZUIni::Document doc;
    std::string bytes = Utf16Bytes(text);
    ASSERT_EQ(S_OK, doc.Parse(bytes.data(), bytes.size()));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].number, doc[L"n"].Key(L"k" + std::to_wstring(i)).GetNumber()) << cases[i].value;
    }
}

TEST(IniLoadFile, FailuresAreReportedAndTheConstructorYieldsAnEmptyDocument) {
    ZUIni::Document doc;
    EXPECT_EQ(E_POINTER, doc.LoadFile(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), doc.LoadFile(L"no-such-index.txt"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), doc.LoadFile(L"no-such-folder\\index.txt"));
    // Failure HRESULTs are negative. Only the failure is required here, not a particular code.
    EXPECT_LT(doc.LoadFile(L"."), 0);  // a folder is not a file

    // The constructor has no return value, so a missing file looks the same as an empty one: no
    // sections. The first argument is kept and returned by Text() even then.
    ZUIni::Document missing(L"x86/", L"no-such-index.txt");
    EXPECT_EQ(L"x86/", missing.Text());
    EXPECT_EQ(0u, missing.SectionCount());
}

TEST(IniLoadFile, ReadsWhileAnotherHandleHasTheFileOpenForReading) {
    TempFile file(L"ini_shared.txt");
    file.Write("[s]\nk=v\n");
    // This handle shares reading and deleting but not writing, so LoadFile succeeds only if it
    // asks for no write access and itself allows other readers.
    qor::UniqueFile other(::CreateFileW(file.Path().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    ASSERT_TRUE(other.Valid());
    ZUIni::Document doc(L"", file.Path());
    EXPECT_EQ(L"[s]k=v|", Dump(doc));
}

TEST(IniLoadFile, AnEmptyFileGivesAnEmptyDocument) {
    TempFile file(L"ini_empty.txt");
    file.Write("");
    ZUIni::Document doc;
    // Gives the document a section first, so that the count of 0 below proves that loading an
    // empty file clears it.
    std::string text = Utf16Bytes(L"[old]");
    ASSERT_EQ(S_OK, doc.Parse(text.data(), text.size()));
    EXPECT_EQ(S_OK, doc.LoadFile(file.Path()));
    EXPECT_EQ(0u, doc.SectionCount());
}

TEST(IniLoadFile, SeveralMebibytesLoadWhole) {
    // About 6 MiB of entries in UTF-8; the last section must still be there.
    std::string text = "\xEF\xBB\xBF[info]\nc=0\n";
    const int kSections = 80000;
    for (int i = 0; i < kSections; ++i) {
        text += "[f" + std::to_string(i) + "]\nFN=module\\\xE4\xB8\xAD" + std::to_string(i) +
                ".dll\nSFN=5d41402abc4b2a76b9719d911017c592\nC=" + std::to_string(i) + "\nCV=3\n";
    }
    ASSERT_GT(text.size(), 5u * 1024 * 1024);
    TempFile file(L"ini_large.txt");
    file.Write(text);
    ZUIni::Document doc;
    ASSERT_EQ(S_OK, doc.LoadFile(file.Path()));
    // One more than kSections, for the leading info section.
    EXPECT_EQ(static_cast<size_t>(kSections + 1), doc.SectionCount());
    EXPECT_EQ(79999u, doc[L"f79999"][L"C"].GetNumber());
    EXPECT_EQ(L"module\\\u4e2d79999.dll", doc[L"F79999"][L"fn"].GetString());
}

// Sparse files: no disk space is used for the claimed size.
bool MakeSparseFile(const std::wstring& path, LONGLONG size) {
    // Share mode 0 keeps others out while the handle is open; it is closed on return, before the
    // test loads the file.
    qor::UniqueFile f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f) return false;
    DWORD written = 0;
    // Real entries at the start make a partial read visible: if this text were parsed, [s]k=v|
    // would replace the old content in the dump.
    if (!::WriteFile(f.Get(), "[s]\nk=v\n", 8, &written, nullptr)) return false;
    LARGE_INTEGER at;
    at.QuadPart = size;
    return ::SetFilePointerEx(f.Get(), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(f.Get());
}

TEST(IniLoadFile, SizesBeyondMemoryAreNotRead) {
    ZUIni::Document doc;
    std::string text = Utf16Bytes(L"[kept]\nk=1");
    ASSERT_EQ(S_OK, doc.Parse(text.data(), text.size()));

    {
        // 4 GiB or more is not read at all, and the document keeps what it held.
        TempFile file(L"ini_4gib.txt");
        // 0x100000000 is exactly 4 GiB, the first size that no longer fits in 32 bits. LoadFile
        // still returns S_OK, so success alone does not prove that the document now holds the
        // file.
        ASSERT_TRUE(MakeSparseFile(file.Path(), 0x100000000LL));
        EXPECT_EQ(S_OK, doc.LoadFile(file.Path()));
        EXPECT_EQ(L"[kept]k=1|", Dump(doc));
    }
    {
        // Just below: a buffer that a 32-bit process cannot have.
        TempFile file(L"ini_4gib_less_one.txt");
        // One byte less still fits in 32 bits, so the load gets as far as asking for memory. That
        // the old content survives shows that the document is emptied only after the buffer has
        // been obtained.
        ASSERT_TRUE(MakeSparseFile(file.Path(), 0xFFFFFFFFLL));
        EXPECT_EQ(E_OUTOFMEMORY, doc.LoadFile(file.Path()));
        EXPECT_EQ(L"[kept]k=1|", Dump(doc));
    }
}

}  // namespace

}  // namespace qortest
