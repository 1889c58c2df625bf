/*
 * Checks the JSON reader and writer from both ends: texts go through Document::Parse, and the
 * outcome is compared by compact text, type or recorded error. A document tries the kinds of top
 * value in turn, the object last, while the tests on a bare Reader call one value class directly
 * and so see that class's own error. Access through operator[] is tested as an operation that
 * changes the tree, since it adds missing members and replaces values. References into a tree hold
 * only until the document is parsed again, so the test that reparses from its own tree compares
 * against a separate copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/json/JsonDocument.h"

namespace qortest {

namespace {

// A null value gives an empty string, so a parse that left no tree shows as a failed comparison
// instead of a crash. Members come out sorted by name, which makes this form fit for comparing
// trees: {"b":1,"a":2} is written as {"a":2,"b":1}.
std::wstring Compact(const ZuJson::Value* v) {
    std::wstring out;
    if (v) v->Write(out, false, 0, 2);
    return out;
}

// The step is the number of blanks added per nesting level, counted from 0 for the outermost
// container. With step 2 a member of the top object is indented by 2 and a member of an object
// inside it by 4.
std::wstring Pretty(const ZuJson::Value* v, int step = 2) {
    std::wstring out;
    if (v) v->Write(out, true, 0, step);
    return out;
}

// Line and column count from 1. A string left open is reported one past the last character, so
// {"a":"x with its 7 characters gives column 8. A bad escape is reported at the character after
// the backslash, and a nested [ or { that ends the text at the bracket itself.
struct ErrorCase {
    const wchar_t* text;
    int32_t code;
    int32_t line;
    int32_t column;
};

TEST(JsonParse, ErrorsCarryCodeLineAndColumn) {
    const ErrorCase cases[] = {
        // A document's error is that of its last attempt, the object.
        {L" 5", 1, 1, 2},
        {L"", 1, 1, 1},
        {L"null", 1, 1, 1},
        {L"[1,2,]", 1, 1, 1},
        {L"{", 1, 1, 1},
        {L"{1:2}", 3, 1, 2},
        {L"{\"a\":1,}", 3, 1, 8},
        {L"{\"a\":\"x", 4, 1, 8},
        {L"{\"a\":1,\n\"b\":\"open", 4, 2, 10},
        {L"{\"a\":\"x\\", 4, 1, 9},
        {L"{\"a\":-", 5, 1, 7},
        {L"{\"a\" 1}", 6, 1, 6},
        {L"{\"a\"", 6, 1, 5},
        {L"{\"a\":1 \"b\":2}", 7, 1, 8},
        {L"{\"a\":1.5}", 7, 1, 7},
        {L"{\"a\":[1 2]}", 7, 1, 9},
        {L"{\"a\":[1", 7, 1, 8},
        {L"{\"a\":\"\\x\"}", 8, 1, 8},
        {L"{\"a\":\"\\u12\"}", 8, 1, 8},
        {L"{\"a\":\"\\u12g4\"}", 8, 1, 8},
        {L"{\"a\":\"\\u0000\"}", 8, 1, 8},
        {L"{\"a\":}", 9, 1, 6},
        {L"{\"a\":[1,2,]}", 9, 1, 11},
        {L"{\"a\":[-x]}", 9, 1, 7},
        {L"{\"a\":nul}", 9, 1, 6},
        {L"{\"a\":tru}", 9, 1, 6},
        {L"{\"a\":+1}", 9, 1, 6},
        {L"{\"a\":[1,", 9, 1, 9},
        {L"{\"a\":[", 10, 1, 6},  // a nested "[" that ends the text
        {L"{\"a\":{", 1, 1, 6},
        // Lines count LF only; a CR is a character of its line.
        {L"{\r\n\"a\" 1}", 6, 2, 5},
        {L"{\n\n  \"a\":\r\r}", 9, 3, 9},
    };
    for (const ErrorCase& c : cases) {
        ZuJson::Document doc;
        EXPECT_FALSE(doc.Parse(c.text)) << c.text;
        EXPECT_EQ(nullptr, doc.GetValue()) << c.text;
        EXPECT_EQ(c.code, doc.GetError().GetCode()) << c.text;
        EXPECT_EQ(c.line, doc.GetError().GetLine()) << c.text;
        EXPECT_EQ(c.column, doc.GetError().GetColumn()) << c.text;
    }
}

// Calling a value class directly leaves out the document's later attempts, so the class's own
// error survives. [1,2,] gives code 9 at column 6 here, where ] stands in place of an element, but
// code 1 at column 1 once a document has gone on to try it as an object.
TEST(JsonParse, ClassesReportTheirOwnCodesOnAReader) {
    struct Case {
        const char* what;
        ZuJson::Value* value;
        const wchar_t* text;
        int32_t code;
        int32_t column;
    };
    // One object of each class serves all rows of its kind, so the array is parsed again after its
    // earlier parses have failed.
    ZuJson::ValueArray array;
    ZuJson::ValueString string;
    ZuJson::ValueLong integer;
    ZuJson::ValueBool boolean;
    const Case cases[] = {
        {"array without [", &array, L"x", 10, 1},
        {"[ as the last character", &array, L"[", 10, 1},
        {"trailing comma", &array, L"[1,2,]", 9, 6},
        {"elements without comma", &array, L"[1 2]", 7, 4},
        {"minus then letter", &array, L"[-a]", 9, 2},
        {"minus at the end", &array, L"[-", 5, 3},
        {"string without quote", &string, L"  x", 3, 3},
        {"quote as the last character", &string, L"\"", 3, 1},
        {"integer without digits", &integer, L"-x", 0, -1},
        {"boolean misspelt", &boolean, L"True", 0, -1},
    };
    for (const Case& c : cases) {
        // The string outlives the reader built on its pointer and length, so both stay valid for
        // the whole parse.
        const std::wstring text = c.text;
        ZuJson::Reader reader(text.data(), text.size());
        EXPECT_FALSE(c.value->Parse(reader)) << c.what;
        // Code 0 with column -1 is what a reader holds when no error was recorded. The integer and
        // boolean rows expect it: these classes fail through their result alone.
        EXPECT_EQ(c.code, reader.GetError().GetCode()) << c.what;
        EXPECT_EQ(c.column, reader.GetError().GetColumn()) << c.what;
    }
}

// A top value ends where its own syntax ends, and what follows is not an error: 5abc is the
// integer 5, and the second brace after an object is ignored. Strings, arrays and objects may have
// blanks before them. The integer may not, which is why " 5" fails in the error table.
TEST(JsonParse, TopValuesAndWhatFollowsThem) {
    struct Case {
        const wchar_t* text;
        int32_t type;
        const wchar_t* compact;
    } cases[] = {
        {L"5", ZuJson::kTypeLong, L"5"},
        {L"5abc", ZuJson::kTypeLong, L"5"},
        {L"-12", ZuJson::kTypeLong, L"-12"},
        {L"4294967295", ZuJson::kTypeLong, L"-1"},  // modulo 2^32, no range check
        {L"2147483648", ZuJson::kTypeLong, L"-2147483648"},
        {L"4294967301", ZuJson::kTypeLong, L"5"},
        {L"true", ZuJson::kTypeBool, L"true"},
        {L"false,", ZuJson::kTypeBool, L"false"},
        {L"  \"a\" tail", ZuJson::kTypeString, L"\"a\""},  // strings skip leading blanks
        {L"\r\n[ ]", ZuJson::kTypeArray, L"[]"},
        {L"[1, [2, 3], {}, null, true, \"s\"]", ZuJson::kTypeArray, L"[1,[2,3],{},null,true,\"s\"]"},
        {L"{}", ZuJson::kTypeObject, L"{}"},
        {L" {\"b\" : 1 ,\"a\":2 } }", ZuJson::kTypeObject, L"{\"a\":2,\"b\":1}"},
        {L"{\"k\":1,\"k\":[2]}", ZuJson::kTypeObject, L"{\"k\":[2]}"},  // last value kept
        {L"{\"isrd\":1,\"ISRD\":2}", ZuJson::kTypeObject,
         L"{\"ISRD\":2,\"isrd\":1}"},  // names are case-sensitive
        {L"{\"a\":{\"b\":{\"c\":-0}}}", ZuJson::kTypeObject, L"{\"a\":{\"b\":{\"c\":0}}}"},
    };
    for (const auto& c : cases) {
        ZuJson::Document doc;
        ASSERT_TRUE(doc.Parse(c.text)) << c.text;
        EXPECT_EQ(c.type, doc.GetType()) << c.text;
        EXPECT_EQ(std::wstring(c.compact), Compact(doc.GetValue())) << c.text;
    }
}

// The object is tried last, so the other kinds have already failed on this text when it succeeds.
// Neither their errors nor the failed parse of x on the same document may affect the result.
TEST(JsonParse, AValidObjectSucceedsDespiteTheEarlierAttemptsErrors) {
    ZuJson::Document doc;
    ASSERT_FALSE(doc.Parse(L"x"));
    ASSERT_TRUE(doc.Parse(L"{\"a\":1}"));
    EXPECT_EQ(ZuJson::kTypeObject, doc.GetType());
}

TEST(JsonParse, ANullTextReadsAsEmpty) {
    ZuJson::Document doc;
    // The cast types the null as a wide string pointer, which is what a caller with a null text
    // variable would pass.
    EXPECT_FALSE(doc.Parse(static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(ZuJson::kErrorObjectExpected, doc.GetError().GetCode());
    EXPECT_EQ(1, doc.GetError().GetLine());
    EXPECT_EQ(1, doc.GetError().GetColumn());
}

TEST(JsonParse, ParsingAgainReplacesTheTree) {
    ZuJson::Document doc;
    ASSERT_TRUE(doc.Parse(L"{\"a\":1}"));
    EXPECT_FALSE(doc.Parse(L"{\"a\":"));
    // A failed parse does not fall back to the earlier tree. A value pointer taken before the call
    // must therefore not be used after it, whether the parse succeeds or not.
    EXPECT_EQ(nullptr, doc.GetValue());
    ASSERT_TRUE(doc.Parse(L"[7]"));
    EXPECT_EQ(L"[7]", Compact(doc.GetValue()));
}

// The text may be a string of the tree being replaced: it is read before that tree goes. The
// string is large enough to live in pages of its own, which are returned when it is freed, so a
// read after the free faults instead of finding the old characters still there.
TEST(JsonParse, ParsingAgainFromAStringOfItsOwnTreeReadsTheTextFirst) {
    // The text has 1 + 2 * 400000 + 2 = 800003 characters and is already in compact form, so
    // writing the parsed array must give back exactly that length.
    std::wstring inner = L"[";
    for (int i = 0; i < 400000; ++i) inner += L"7,";
    inner += L"8]";
    ZuJson::Document doc;
    ASSERT_TRUE(doc.Parse(L"\"" + inner + L"\""));
    ASSERT_EQ(ZuJson::kTypeString, doc.GetType());
    // This reference points into the tree and is dead once the next Parse has replaced it, so the
    // checks after that call use inner.
    const std::wstring& own = static_cast<const ZuJson::ValueString*>(doc.GetValue())->value;
    ASSERT_EQ(inner, own);

    ASSERT_TRUE(doc.Parse(own));
    ASSERT_EQ(ZuJson::kTypeArray, doc.GetType());
    const std::wstring text = Compact(doc.GetValue());
    EXPECT_EQ(inner.size(), text.size());
    EXPECT_EQ(L"8]", text.substr(text.size() - 2));
}

TEST(JsonString, EscapesReadAsTheirCharacters) {
    // A character outside the 16-bit range is read as two escapes, one unit each. The units D83D
    // and DE00 together are U+1F600, which a wide literal also stores as a pair where wchar_t has
    // 16 bits.
    struct Case {
        const wchar_t* text;
        std::wstring value;
    } cases[] = {
        {L"\"\\u00e9\"", L"\u00e9"},
        {L"\"\\u00E9\\u4E2d\"", L"\u00e9\u4e2d"},
        {L"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", L"\"\\/\b\f\n\r\t"},
        {L"\"\\ud83d\\ude00\"", L"\U0001F600"},
        {L"\"raw\ttab\x01\"", L"raw\ttab\x01"},  // control characters need no escape
        {L"\"\"", L""},
    };
    for (const auto& c : cases) {
        ZuJson::Document doc;
        ASSERT_TRUE(doc.Parse(c.text)) << c.text;
        std::wstring value;
        ASSERT_TRUE(doc.GetString(&value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

TEST(JsonWrite, StringEscapes) {
    struct Case {
        std::wstring value;
        const wchar_t* written;
    } cases[] = {
        {L"\b\t\n\f\r", L"\"\\b\\t\\n\\f\\r\""},
        {L"\"/\\", L"\"\\\"\\/\\\\\""},
        {L"\x01\x1f", L"\"\\u0001\\u001f\""},
        {L"\x7f\x80\u00e9\u00ff", L"\"\\u007f\\u0080\\u00e9\\u00ff\""},
        {L"\u0100\u4e2d ~", L"\"\u0100\u4e2d ~\""},
    };
    for (const auto& c : cases) {
        // The value is built directly rather than parsed, so a fault in reading escapes cannot
        // hide one in writing them.
        ZuJson::ValueString s(c.value);
        EXPECT_EQ(std::wstring(c.written), Compact(&s));
    }
}

TEST(JsonWrite, PrettyFormBreaksContainersAsDescribed) {
    ZuJson::Document doc;
    ASSERT_TRUE(doc.Parse(L"{\"b\":[1,2],\"a\":{\"x\":[3]},\"c\":[[]],\"d\":[],\"e\":{}}"));
    // An array stays on one line when it is empty or holds a single plain value, as [3] does. Two
    // elements, or one that is itself a container, put each element on its own line, with a blank
    // left after the comma. An object breaks even when empty, so {} becomes two lines while []
    // does not.
    const std::wstring expected =
        L"{\r\n"
        L"  \"a\" : {\r\n"
        L"    \"x\" : [3]\r\n"
        L"  },\r\n"
        L"  \"b\" : [\r\n"
        L"    1, \r\n"
        L"    2\r\n"
        L"  ],\r\n"
        L"  \"c\" : [\r\n"
        L"    []\r\n"
        L"  ],\r\n"
        L"  \"d\" : [],\r\n"
        L"  \"e\" : {\r\n"
        L"  }\r\n"
        L"}";
    EXPECT_EQ(expected, Pretty(doc.GetValue()));
    EXPECT_EQ(L"{\"a\":{\"x\":[3]},\"b\":[1,2],\"c\":[[]],\"d\":[],\"e\":{}}", Compact(doc.GetValue()));

    // The third argument is the indentation of the container's own line and the fourth the step.
    // Elements stand at 4 + 3 = 7 blanks and the closing bracket at 4. The opening bracket gets no
    // blanks, because it continues a line the caller has begun.
    std::wstring indented;
    ZuJson::ValueArray array;
    array.Append(std::unique_ptr<ZuJson::Value>(new ZuJson::ValueLong(1)));
    array.Append(std::unique_ptr<ZuJson::Value>(new ZuJson::ValueBool(true)));
    array.Write(indented, true, 4, 3);
    EXPECT_EQ(L"[\r\n       1, \r\n       true\r\n    ]", indented);
}

TEST(JsonWrite, RoundTripsThroughBothForms) {
    const wchar_t* texts[] = {
        L"{\"m\":\"abc\",\"n\":\"\u5b89\u5168 "
        L"\\\"x\\\"\",\"iu\":\"\",\"il\":\"http:\\/\\/a\\/b?c=1&d=\\u00e9\","
        L"\"isrd\":0,\"t\":[1,-2147483648,true,false,null,\"\\t\"],\"o\":{\"\":{\"z\":[[],{}]}}}",
        L"[\"\\u0001\\u007f\\u00ff\u0100\"]",
        L"-7",
        L"\"only\"",
    };
    for (const wchar_t* text : texts) {
        ZuJson::Document first;
        ASSERT_TRUE(first.Parse(text)) << text;
        const std::wstring compact = Compact(first.GetValue());
        // The compact text is the measure for all three forms, since it does not depend on line
        // breaks or indentation. Step 0 covers the pretty form that has line breaks but no
        // indentation.
        for (const std::wstring& written : {compact, Pretty(first.GetValue()), Pretty(first.GetValue(), 0)}) {
            ZuJson::Document again;
            ASSERT_TRUE(again.Parse(written)) << written;
            EXPECT_EQ(compact, Compact(again.GetValue())) << written;
        }
    }
}

TEST(JsonAccess, MembersAreFoundOrCreatedAsNull) {
    ZuJson::Document doc;
    ASSERT_TRUE(doc.Parse(L"{\"isrd\":1,\"m\":5,\"flag\":true}"));
    ZuJson::Handle& isrd = doc[L"isrd"];
    EXPECT_EQ(ZuJson::kTypeLong, isrd.GetType());
    int32_t n = 0;
    EXPECT_TRUE(isrd.GetLong(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(doc.GetValue(), isrd.GetContainer());

    // Typed reads refuse other types: a number is no string, a boolean no integer.
    std::wstring s = L"unchanged";
    // A refused read returns false and leaves the caller's variable as it was, so a default set
    // beforehand survives.
    EXPECT_FALSE(doc[L"m"].GetString(&s));
    EXPECT_EQ(L"unchanged", s);
    EXPECT_FALSE(doc[L"flag"].GetLong(&n));
    bool b = false;
    EXPECT_TRUE(doc[L"flag"].GetBool(&b));
    EXPECT_TRUE(b);

    // Asking for a missing name is not a pure read: the member is added as null and appears in the
    // written text from then on.
    EXPECT_EQ(ZuJson::kTypeNull, doc[L"missing"].GetType());
    EXPECT_EQ(L"{\"flag\":true,\"isrd\":1,\"m\":5,\"missing\":null}", Compact(doc.GetValue()));
    EXPECT_EQ(ZuJson::kTypeNull, doc[L"Missing"].GetType());  // another name
    // The three parsed members plus missing and Missing make five. Looking up the existing names
    // again added nothing.
    EXPECT_EQ(5u, static_cast<ZuJson::ValueObject*>(doc.GetValue())->Members().size());
}

TEST(JsonAccess, ANonObjectInsideAContainerBecomesAnObject) {
    ZuJson::Document doc;
    ASSERT_TRUE(doc.Parse(L"{\"a\":5,\"list\":[1,\"two\"]}"));
    // The first index finds the 5 and the second needs an object, so the 5 is replaced by an empty
    // one, which then gets b as null. The old number is lost.
    ZuJson::Handle& inner = doc[L"a"][L"b"];
    EXPECT_EQ(ZuJson::kTypeNull, inner.GetType());
    ZuJson::ValueArray* list = static_cast<ZuJson::ValueArray*>(doc[L"list"].GetValue());
    ASSERT_EQ(ZuJson::kTypeArray, list->Type());
    EXPECT_EQ(ZuJson::kTypeNull, (*list->At(1))[L"x"].GetType());
    EXPECT_EQ(L"{\"a\":{\"b\":null},\"list\":[1,{\"x\":null}]}", Compact(doc.GetValue()));
    // The replacement took the old value's place.
    EXPECT_EQ(1u, list->At(1)->GetIndex());
    EXPECT_EQ(list, list->At(1)->GetContainer());
}

// The same access that replaced a nested 5 fails here, because a top value has no container in
// which it could be replaced. The result is one shared handle, hence the comparison by address,
// and indexing it yields itself again, so a chain of names needs no check at each step.
TEST(JsonAccess, AccessThatCannotWorkYieldsTheNullHandle) {
    ZuJson::Document top;
    ASSERT_TRUE(top.Parse(L"7"));
    ZuJson::Handle& h = top[L"a"];
    EXPECT_EQ(&ZuJson::Handle::Null(), &h);
    EXPECT_EQ(nullptr, h.GetValue());
    EXPECT_EQ(nullptr, h.GetContainer());
    EXPECT_EQ(ZuJson::kTypeNone, h.GetType());
    EXPECT_EQ(&ZuJson::Handle::Null(), &h[L"b"][L"c"]);
    EXPECT_FALSE(h.GetString(nullptr));
    EXPECT_EQ(L"7", Compact(top.GetValue()));  // the top value is left alone
}

TEST(JsonAccess, AnEmptyDocumentGetsAnObjectOnFirstAccess) {
    ZuJson::Document doc;
    EXPECT_EQ(ZuJson::kTypeNone, doc.GetType());
    EXPECT_EQ(ZuJson::kTypeNull, doc[L"m"].GetType());
    EXPECT_EQ(ZuJson::kTypeObject, doc.GetType());

    // A failed parse leaves the document as empty as a new one, so access creates the object here
    // too.
    ZuJson::Document failed;
    ASSERT_FALSE(failed.Parse(L"{"));
    EXPECT_EQ(ZuJson::kTypeNull, failed[L"m"].GetType());
}

TEST(JsonParse, DeepNestingFailsInsteadOfExhaustingTheStack) {
    ZuJson::Document doc;
    // Nesting of 400 levels must still be accepted, so a depth limit may not be set below that.
    ASSERT_TRUE(doc.Parse(std::wstring(400, L'[') + std::wstring(400, L']')));

    // The brackets sit inside an object because the object attempt is the one whose error a
    // document keeps. A bare run of [ would only report that an object was expected.
    const std::wstring deep = L"{\"a\":" + std::wstring(200000, L'[');
    EXPECT_FALSE(doc.Parse(deep));
    EXPECT_EQ(ZuJson::kErrorValueExpected, doc.GetError().GetCode());

    // Objects nest through their own parse method, so they are tried separately. The text is never
    // closed and would fail at any depth; what counts is that Parse returns with an error.
    std::wstring objects;
    for (int i = 0; i < 100000; ++i) objects += L"{\"a\":";
    EXPECT_FALSE(doc.Parse(objects));
    EXPECT_EQ(ZuJson::kErrorValueExpected, doc.GetError().GetCode());
}

}  // namespace

}  // namespace qortest
