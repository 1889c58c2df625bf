// Mutation fuzzing of both document parsers with real index files and feature descriptions.
// Deterministic: every iteration draws from its own generator seeded by (seed, iteration), so a
// reported failure is reproduced by the same QOR_FUZZ_SEED. QOR_FUZZ_ITERATIONS sets how many
// mutated inputs each parser gets.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "foundation/json/JsonDocument.h"
#include "platform/TextConvert.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MutationFuzz.h"
#include "tests/support/TestPaths.h"

namespace qortest {

namespace {

// Used when QOR_FUZZ_SEED is unset or empty, so a plain run repeats the same inputs each time.
constexpr uint64_t kDefaultSeed = 0x51a7e5eedULL;
constexpr uint32_t kDefaultIterations = 20000;

// Unset and empty variables both give the fallback. Base 0 lets the prefix choose the radix:
// "0x10" reads as 16, "010" as 8 and "10" as 10, so the 0x seed printed by a failing test can be
// pasted back unchanged. Text without leading digits reads as 0, which for the iteration count
// means that the fuzz loop runs no times.
uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::strtoull(v, nullptr, 0);
}

uint64_t Seed() { return EnvNumber("QOR_FUZZ_SEED", kDefaultSeed); }
uint32_t Iterations() { return static_cast<uint32_t>(EnvNumber("QOR_FUZZ_ITERATIONS", kDefaultIterations)); }

// Two digits per byte, high half first, for the first 512 bytes. An input of 600 bytes gives 1024
// digits followed by "... (600 bytes)", so a cut dump can be told from a whole one. The JSON test
// passes UTF-16 units, which therefore show low byte first: L'{' appears as 7b00.
std::string Hex(const void* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    const size_t shown = bytes < 512 ? bytes : 512;
    for (size_t i = 0; i < shown; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    if (shown < bytes) out += "... (" + std::to_string(bytes) + " bytes)";
    return out;
}

std::string ReadSourceFile(const std::string& relative) {
    return qortest::ReadFileBytes(qortest::WindowsPath(qortest::SourceDir() + "/" + relative));
}

// ---- INI

bool IsLineEndOrNul(wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; }

// Used only to compare two documents. It walks in iteration order, so a difference in order counts
// as a difference just as a changed name or value does.
std::wstring Dump(const ZUIni::Document& doc) {
    std::wstring out;
    for (const auto& section : doc) {
        out += L"[" + section.first + L"]";
        for (const auto& kv : section.second) out += kv.first + L"=" + kv.second + L"\n";
    }
    return out;
}

// What every parsed document must satisfy, and the engine's lookups on it. Empty when all hold.
std::string CheckIni(ZUIni::Document& doc) {
    // True when the text could not have come from a trimmed piece of a single line: it has white
    // space at either end, or holds a line end or NUL. Names may not be empty, but values may,
    // since "k=" is a legal line. The emptiness test must come first because front() and back()
    // need at least one character.
    auto badText = [](const std::wstring& s, bool mayBeEmpty) {
        if (s.empty()) return !mayBeEmpty;
        if (std::iswspace(s.front()) || std::iswspace(s.back())) return true;
        for (wchar_t c : s) {
            if (IsLineEndOrNul(c)) return true;
        }
        return false;
    };
    // First pass, on the document as parsed: whatever iteration yields must also be found through
    // the lookup functions, with the same name and value. It has to run before the reads below,
    // because those add sections and keys of their own.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (badText(it->first, false)) return "bad section name";
        if (!doc.HasSection(it->first)) return "HasSection misses an iterated section";
        ZUIni::SectionHandle section = doc.Section(it);
        if (!section.IsValid() || section.Name() != it->first) return "section handle does not match";
        for (const auto& kv : it->second) {
            if (badText(kv.first, false)) return "bad key name";
            if (badText(kv.second, true)) return "bad value";
            if (!section.HasKey(kv.first)) return "HasKey misses an iterated key";
            if (section.Key(kv.first).GetString() != kv.second) return "key handle reads another value";
        }
    }
    // The engine's reads: the branch keys of "info", then the entry keys of every section.
    ZUIni::SectionHandle info = doc[L"info"];
    if (!info.IsValid() || !doc.HasSection(L"INFO")) return "info section not created by access";
    // The count comes from mutated text and may be as large as 4294967295, so the loop stops at 16
    // to keep an iteration short. A missing or non-numeric "c" reads as 0 and skips the loop.
    unsigned long count = info[L"c"].GetNumber();
    for (unsigned long i = 0; i < count && i < 16; ++i) {
        info.Key(L"p" + std::to_wstring(i)).GetString();
        info.Key(L"m" + std::to_wstring(i)).GetString();
    }
    static const wchar_t* const kEntryKeys[] = {L"FN", L"SFN", L"RP", L"LP",  L"Ver",
                                                L"C",  L"CV",  L"FS", L"SFS", L"UR"};
    // Each section is looked up by a name that is already present, so this pass adds keys but no
    // sections while the iterator is in use.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        ZUIni::SectionHandle section = doc.Section(it->first);
        for (const wchar_t* key : kEntryKeys) {
            ZUIni::KeyHandle k = section.Key(key);
            // Key() must return a usable handle even for a key the file never had, and HasKey()
            // must find that key afterwards.
            if (!k.IsValid() || !section.HasKey(key)) return "key access did not create the key";
            (void)k.GetNumber();
        }
    }
    return std::string();
}

// The order is part of the contract: the fixture test below takes entry 0 as the branch index and
// entries 1 and 2 as the leaf index in UTF-8 and UTF-16. New files belong at the end.
std::vector<std::vector<unsigned char>> IniCorpus() {
    std::vector<std::vector<unsigned char>> corpus;
    for (const char* name : {"index_branch.ini", "index_leaf.utf8.ini", "index_leaf.utf16.ini",
                             "chinese.utf8.ini", "chinese.utf16.ini", "chinese.cp936.ini"}) {
        std::string bytes = ReadSourceFile(std::string("tests/foundation/ini/data/") + name);
        corpus.emplace_back(bytes.begin(), bytes.end());
    }
    return corpus;
}

// Checks the unmutated seeds, so that the fuzz test starts from files that really parse into
// sections and keys rather than from text the parser ignores.
TEST(DocumentFuzz, IndexFixturesReadAsIndexes) {
    std::vector<std::vector<unsigned char>> corpus = IniCorpus();
    ZUIni::Document branch;
    ASSERT_EQ(S_OK, branch.Parse(corpus[0].data(), corpus[0].size()));
    EXPECT_EQ(3u, branch[L"info"][L"c"].GetNumber());
    EXPECT_EQ(L"data/lang/", branch[L"info"][L"p1"].GetString());
    // Both encodings of the leaf index must give the same answers. The value of "C", 3512316914,
    // is above 2147483647, so it also shows that numbers are read as unsigned.
    for (size_t i : {1u, 2u}) {
        ZUIni::Document leaf;
        ASSERT_EQ(S_OK, leaf.Parse(corpus[i].data(), corpus[i].size()));
        EXPECT_EQ(L"%P%modules%", leaf[L"f1"][L"LP"].GetString());
        EXPECT_EQ(3512316914u, leaf[L"f1"][L"C"].GetNumber());
        EXPECT_EQ(L"lang\\zh-cn.dat", leaf[L"f2"][L"FN"].GetString());
        EXPECT_EQ(L"COMMENT", leaf.begin()->first);  // folded order: COMMENT, f1, f10, f2
    }
}

// The same text as UTF-16 with its mark, which the document reads in place: so every input is
// also parsed straight from guarded memory, not only from a converted copy.
std::vector<unsigned char> AsUtf16(const std::vector<unsigned char>& bytes) {
    std::wstring text;
    // A UTF-8 mark is skipped and the rest decoded as UTF-8; all other input is decoded with the
    // thread's code page. The mark must not be converted along with the text, or it would become a
    // character in front of the first line.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text = qor::FromCodePage(CP_UTF8, reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
    } else {
        text = qor::FromCodePage(CP_THREAD_ACP, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // FF FE followed by the raw memory of the text works because wchar_t is a two-byte
    // little-endian unit on Windows.
    std::vector<unsigned char> out = {0xFF, 0xFE};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    out.insert(out.end(), p, p + text.size() * sizeof(wchar_t));
    return out;
}

// Returns an empty string when everything holds, otherwise a short description for the failure
// message. Parse has to succeed for whatever bytes it gets: broken lines are ignored, not reported
// as errors.
std::string ParseAndCheckIni(const std::vector<unsigned char>& input) {
    GuardedCopy<unsigned char> guarded(input);
    if (!guarded.Valid()) return "no guarded memory";
    ZUIni::Document doc;
    if (doc.Parse(guarded.Data(), guarded.Size()) != S_OK) return "Parse failed";
    std::string problem = CheckIni(doc);
    if (!problem.empty()) return problem;
    // Parsing again gives the same document: nothing is merged, nothing depends on history.
    ZUIni::Document once;
    // Two new documents are needed here, since CheckIni has already added the "info" section and
    // the entry keys to doc.
    once.Parse(guarded.Data(), guarded.Size());
    ZUIni::Document twice;
    twice.Parse(guarded.Data(), guarded.Size());
    twice.Parse(guarded.Data(), guarded.Size());
    if (Dump(once) != Dump(twice)) return "second parse differs";
    return std::string();
}

TEST(DocumentFuzz, MutatedIndexFilesNeverBreakTheIniDocument) {
    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations();
    std::printf("INI fuzz: seed 0x%llx, %u iterations\n", static_cast<unsigned long long>(seed), iterations);
    CrashReport::Enter("INI", seed);
    std::vector<std::vector<unsigned char>> corpus = IniCorpus();
    // An empty seed would leave nothing meaningful to mutate, so the test stops here instead of
    // passing without having tested anything.
    for (const auto& doc : corpus) ASSERT_FALSE(doc.empty()) << "fixture missing";
    // Characters with a meaning in the grammar and the bytes of both marks are offered to Mutate,
    // since random bytes alone would seldom hit them.
    const std::vector<unsigned char> special = {0x00, '\r', '\n', '[',  ']',  '=',  ';',  ' ',  '\t',
                                                0xEF, 0xBB, 0xBF, 0xFF, 0xFE, 0x81, 0x5C, 0xE4, 0x80};
    for (uint32_t i = 0; i < iterations; ++i) {
        // The choice of seed file and the mutations draw from the same generator in this order.
        // Adding or moving a draw changes the input that a given seed and iteration stand for.
        Rng rng(seed, i);
        std::vector<unsigned char> input = corpus[rng.Below(corpus.size())];
        Mutate(input, corpus, special, rng);
        // Must come before the parse, so that the current iteration is already passed on if the
        // parser crashes.
        CrashReport::Step(i);
        std::string problem = ParseAndCheckIni(input);
        // Input that already starts with FF FE has just been parsed as UTF-16. Running it through
        // AsUtf16 would decode its units as code page bytes, so it gets no second pass.
        if (problem.empty() && !(input.size() >= 2 && input[0] == 0xFF && input[1] == 0xFE)) {
            problem = ParseAndCheckIni(AsUtf16(input));
        }
        if (!problem.empty()) {
            FAIL() << problem << " at iteration " << i << " (seed 0x" << std::hex << seed << ") input "
                   << Hex(input.data(), input.size());
        }
    }
}

// ---- JSON

std::wstring Compact(const ZuJson::Value* v) {
    // The second argument of Write selects the indented form; false gives the compact one. A null
    // value yields an empty string.
    std::wstring out;
    if (v) v->Write(out, false, 0, 2);
    return out;
}

// Checks one text along whichever path Parse takes. A rejected text must leave no value, an
// expected error code and a position within the text; an accepted one must survive being written
// and parsed again. An empty result means that all of it holds.
std::string CheckJson(const std::wstring& text) {
    ZuJson::Document doc;
    if (!doc.Parse(text)) {
        if (doc.GetValue() != nullptr) return "failed parse left a value";
        const ZuJson::Error& e = doc.GetError();
        switch (e.GetCode()) {
            case 1:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
            case 10:
                break;
            default:
                return "unexpected error code " + std::to_string(e.GetCode());
        }
        // Only L'\n' starts a new line here, and both positions count from 1. For "[\n\n" the line
        // may be at most 3 and the column at most 4, one past the three characters, because an
        // error can lie at the end of the text.
        size_t lines = 1;
        for (wchar_t c : text) lines += c == L'\n';
        if (e.GetLine() < 1 || static_cast<size_t>(e.GetLine()) > lines || e.GetColumn() < 1 ||
            static_cast<size_t>(e.GetColumn()) > text.size() + 1) {
            return "error position outside the text";
        }
        return std::string();
    }
    const std::wstring compact = Compact(doc.GetValue());
    std::wstring pretty;
    doc.GetValue()->Write(pretty, true, 0, 2);
    // Both forms are compared after being rewritten compactly, so the white space of the indented
    // form does not count as a change.
    for (const std::wstring& written : {compact, pretty}) {
        ZuJson::Document again;
        if (!again.Parse(written)) return "written text does not parse";
        if (Compact(again.GetValue()) != compact) return "round trip changed the document";
    }
    // The run control's reads, which may add members or replace values.
    std::wstring s;
    int32_t n = 0;
    for (const wchar_t* name : {L"m", L"n", L"iu", L"il", L"iw"}) doc[name].GetString(&s);
    doc[L"isrd"].GetLong(&n);
    doc[L"ext"][L"a"][L"b"].GetType();
    ZuJson::Document after;
    // A root that is not an object is left out of this last check; for an object, the tree must
    // still be valid JSON after the accesses above.
    if (doc.GetType() == ZuJson::kTypeObject && !after.Parse(Compact(doc.GetValue()))) {
        return "tree after member access does not write back";
    }
    return std::string();
}

// Every class on a reader over guarded memory, as the document tries them.
void ParseGuarded(const std::vector<wchar_t>& units) {
    GuardedCopy<wchar_t> guarded(units);
    ASSERT_TRUE(guarded.Valid());
    // Each attempt gets a new reader at the start of the same text. The result of Parse is
    // ignored, as most classes will not match the input; what counts is that the reader never ends
    // beyond the text. An index equal to the size means that all of it was consumed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ZuJson::Reader reader(guarded.Data(), guarded.Size());
        std::unique_ptr<ZuJson::Value> v;
        switch (attempt) {
            case 0:
                v.reset(new ZuJson::ValueBool());
                break;
            case 1:
                v.reset(new ZuJson::ValueLong());
                break;
            case 2:
                v.reset(new ZuJson::ValueString());
                break;
            case 3:
                v.reset(new ZuJson::ValueArray());
                break;
            default:
                v.reset(new ZuJson::ValueObject());
                break;
        }
        v->Parse(reader);
        ASSERT_LE(reader.Index(), guarded.Size());
    }
}

TEST(DocumentFuzz, MutatedFeatureDescriptionsNeverBreakTheJsonDocument) {
    const uint64_t seed = Seed();
    const uint32_t iterations = Iterations();
    std::printf("JSON fuzz: seed 0x%llx, %u iterations\n", static_cast<unsigned long long>(seed), iterations);
    CrashReport::Enter("JSON", seed);
    std::vector<std::vector<wchar_t>> corpus;
    for (const char* name : {"feature_module.json", "feature_installer.json"}) {
        std::wstring text = qor::FromUtf8(ReadSourceFile(std::string("tests/foundation/json/data/") + name));
        ASSERT_FALSE(text.empty()) << name;
        ZuJson::Document doc;
        ASSERT_TRUE(doc.Parse(text)) << name;  // the seeds themselves are valid
        corpus.emplace_back(text.begin(), text.end());
    }
    // Short texts put an object, an array, a number and a literal at the root, where a few
    // mutations change much of the input.
    for (const wchar_t* text :
         {L"{\"m\":\"abc\",\"isrd\":1}", L"[1,{\"a\":[]},\"\\u00e9\"]", L"-5", L"true"}) {
        corpus.emplace_back(text, text + std::wcslen(text));
    }
    // Besides the punctuation, this holds letters that follow a backslash or begin a literal, a
    // NUL, and 0xD800, which is only half of a surrogate pair.
    const std::vector<wchar_t> special = {0,     L'"', L'\\', L'u',   L'{',   L'}',  L'[',
                                          L']',  L',', L':',  L'-',   L'0',   L' ',  L'\n',
                                          L'\r', L't', L'n',  0xD800, 0xFFFF, 0x00E9};
    for (uint32_t i = 0; i < iterations; ++i) {
        Rng rng(seed, i);
        std::vector<wchar_t> input = corpus[rng.Below(corpus.size())];
        Mutate(input, corpus, special, rng);
        CrashReport::Step(i);
        ParseGuarded(input);
        // A failed ASSERT inside ParseGuarded returns only from that function, so the loop must
        // stop itself.
        if (HasFatalFailure()) return;
        std::string problem = CheckJson(std::wstring(input.begin(), input.end()));
        if (!problem.empty()) {
            // Hex counts bytes, not characters, hence the multiplication.
            FAIL() << problem << " at iteration " << i << " (seed 0x" << std::hex << seed << ") input "
                   << Hex(input.data(), input.size() * sizeof(wchar_t));
        }
    }
}

}  // namespace

}  // namespace qortest
