/*
 * Parses JSON text into a tree of typed values, lets handles look up and add members, and writes
 * values back as text. Document::Parse tries each kind of top value on a fresh Reader; containers
 * read their children through ReadElement, which picks the class by the first character and so
 * recurses. The Reader carries the position, the depth and the first error. A container owns its
 * values, and each value links back to its container with its index or name, which is how
 * Handle::Member replaces a value in place.
 */
#include "foundation/json/JsonDocument.h"

#include <climits>
#include <cwchar>
#include <new>

namespace ZuJson {
namespace {

// Feature descriptions are flat; the bound only keeps a hostile text from exhausting the stack
// (parsing, writing and deleting a tree all recurse once per level).
constexpr int kMaxDepth = 512;

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

int HexDigit(wchar_t c) noexcept {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The two-character escapes: the letter after the backslash and the character it stands for.
const wchar_t kEscapeLetters[] = L"\"\\/bfnrt";
// Same order as kEscapeLetters, since an offset found in one table is used in the other: "n" is at
// offset 5 there, and the line feed is at offset 5 here.
const wchar_t kEscapedChars[] = L"\"\\/\b\f\n\r\t";

const wchar_t* EscapedChar(wchar_t letter) noexcept {
    const wchar_t* p = std::wcschr(kEscapeLetters, letter);
    // wcschr also finds the terminating zero, so a zero letter has to be ruled out separately.
    return p && letter ? kEscapedChars + (p - kEscapeLetters) : nullptr;
}

// The same tables read the other way, so "/" is written as "\/" too.
const wchar_t* EscapeLetter(wchar_t c) noexcept {
    const wchar_t* p = std::wcschr(kEscapedChars, c);
    return p && c ? kEscapeLetters + (p - kEscapedChars) : nullptr;
}

// Matches `word` at the reader's index and consumes it.
bool Take(Reader& r, const wchar_t* word) noexcept {
    // Only the word itself is compared, not what follows it: in [nullx] the null is taken, and
    // NextElement then fails on the "x".
    const size_t n = std::wcslen(word);
    if (r.Left() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (r.PeekAt(i) != word[i]) return false;
    }
    // Only a full match moves the reader, so ValueBool can try "false" at the same place after
    // "true" did not match.
    r.Advance(n);
    return true;
}

// Counts a container as open while its Parse runs; the destructor lowers the depth on every way
// out, failures and exceptions included.
struct DepthScope {
    explicit DepthScope(Reader& r) noexcept : reader(r) { ++reader.depth; }
    ~DepthScope() { --reader.depth; }
    Reader& reader;
};

// An element or member value, chosen by its first character. Null on failure, with the error
// recorded in the reader.
std::unique_ptr<Value> ReadElement(Reader& r) {
    r.SkipSpace();
    const size_t start = r.Index();
    std::unique_ptr<Value> v;
    const wchar_t c = r.AtEnd() ? L'\0' : r.Peek();
    if (c == L'"') {
        v.reset(new ValueString());
    } else if (c == L'-' || IsDigit(c)) {
        v.reset(new ValueLong());
    } else if (c == L'f' || c == L't') {
        v.reset(new ValueBool());
    } else if (c == L'n') {
        v.reset(new ValueNull());
    } else if ((c == L'[' || c == L'{') && r.depth < kMaxDepth) {
        // The top container raises the depth to 1, so 512 containers can be open at once; the
        // bracket of a 513th falls through to kErrorValueExpected.
        if (c == L'[') {
            v.reset(new ValueArray());
        } else {
            v.reset(new ValueObject());
        }
    } else {
        r.Fail(kErrorValueExpected, start);
        return nullptr;
    }
    if (!v->Parse(r)) {
        // Some parsers fail without recording an error, such as ValueBool on "tru" or ValueLong on
        // "-x". The error then points at the value's first character.
        if (!r.HasError()) r.Fail(kErrorValueExpected, start);
        return nullptr;
    }
    return v;
}

// Where a container's text stands after its opening bracket or after one of its elements.
enum class Step { kFailed, kClosed, kMore };

// Consumes the opening bracket and, when it follows at once, the closing one. A missing opening
// bracket, or one that ends the text, fails with `code`.
Step OpenContainer(Reader& r, wchar_t open, wchar_t close, int32_t code) {
    r.SkipSpace();
    if (r.AtEnd() || r.Peek() != open || r.Left() == 1) {
        r.Fail(code);
        return Step::kFailed;
    }
    r.Advance();
    r.SkipSpace();
    if (!r.AtEnd() && r.Peek() == close) {
        r.Advance();
        return Step::kClosed;
    }
    // A text that ends in blanks after the bracket also comes here; reading the first element or
    // member name then fails.
    return Step::kMore;
}

// After an element: the closing bracket ends the container, a comma continues it.
Step NextElement(Reader& r, wchar_t close) {
    r.SkipSpace();
    const wchar_t c = r.AtEnd() ? L'\0' : r.Peek();
    if (c != close && c != L',') {
        r.Fail(kErrorSeparatorExpected);
        return Step::kFailed;
    }
    r.Advance();
    // After a comma another element must follow: [1,] fails in ReadElement, and an object's
    // trailing comma fails when the next name is parsed.
    return c == close ? Step::kClosed : Step::kMore;
}

void Indent(std::wstring& out, int blanks) {
    if (blanks > 0) out.append(static_cast<size_t>(blanks), L' ');
}

}  // namespace

// ---- Reader

void Reader::SkipSpace() noexcept {
    while (index_ < length_) {
        const wchar_t c = text_[index_];
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n') break;
        ++index_;
    }
}

void Reader::Fail(int32_t code, size_t index) noexcept {
    if (error_.GetCode() != kErrorNone) return;
    // The scan below reads text_ up to index, so an index past the end is cut to the length.
    if (index > length_) index = length_;
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < index; ++i) {
        if (text_[i] == L'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const size_t column = index - lineStart + 1;
    error_.Set(code, line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line),
               column > INT32_MAX ? INT32_MAX : static_cast<int32_t>(column));
}

// ---- Handle

int32_t Handle::GetType() const noexcept { return value_ ? value_->Type() : kTypeNone; }

// One shared empty handle for lookups that give nothing. Member on an empty handle returns it
// again, so a chain of lookups needs no test between its steps.
Handle& Handle::Null() noexcept {
    static Handle null;
    return null;
}

// A lookup that creates: a missing name is added with a null value, and a value that is not an
// object is first replaced in its container by an empty object. On {}, Member of "a" and then
// Member of "b" on the result leave {"a":{"b":null}}. A value that is not an object and has no
// container cannot be replaced, so the empty handle comes back.
Handle& Handle::Member(const std::wstring& name) {
    Value* v = value_;
    if (v == nullptr) return Null();
    const std::wstring* key = &name;
    std::wstring kept;
    if (v->Type() != kTypeObject) {
        Value* container = v->container_;
        if (container == nullptr) return Null();
        // This handle may be `v` itself, and `name` may live inside it: from here on only locals
        // are used.
        kept = name;
        key = &kept;
        std::unique_ptr<Value> fresh(new ValueObject());
        Value* object = fresh.get();
        if (container->Type() == kTypeArray) {
            static_cast<ValueArray*>(container)->Replace(v->index_, std::move(fresh));
        } else {
            // name_ points at the key stored in the container, which stays while the value under
            // it is deleted and replaced.
            static_cast<ValueObject*>(container)->Set(*v->name_, std::move(fresh));
        }
        v = object;
    }
    ValueObject* object = static_cast<ValueObject*>(v);
    if (Value* found = object->Find(*key)) return *found;
    return *object->Set(*key, std::unique_ptr<Value>(new ValueNull()));
}

// This getter and the two below convert nothing: another type gives false and leaves *out as it
// was. A null `out` only tests the type.
bool Handle::GetString(std::wstring* out) const {
    if (GetType() != kTypeString) return false;
    if (out) *out = static_cast<const ValueString*>(value_)->value;
    return true;
}

bool Handle::GetLong(int32_t* out) const {
    if (GetType() != kTypeLong) return false;
    if (out) *out = static_cast<const ValueLong*>(value_)->value;
    return true;
}

bool Handle::GetBool(bool* out) const {
    if (GetType() != kTypeBool) return false;
    if (out) *out = static_cast<const ValueBool*>(value_)->value == 1;
    return true;
}

// ---- Scalars

bool ValueNull::Parse(Reader& r) { return Take(r, L"null"); }

bool ValueNull::Write(std::wstring& out, bool, int, int) const {
    out += L"null";
    return true;
}

bool ValueBool::Parse(Reader& r) {
    if (Take(r, L"true")) {
        value = 1;
        return true;
    }
    if (Take(r, L"false")) {
        value = 0;
        return true;
    }
    return false;
}

bool ValueBool::Write(std::wstring& out, bool, int, int) const {
    out += value == 1 ? L"true" : L"false";
    return true;
}

// Takes an optional minus and decimal digits, with no fraction or exponent: in [1.5] the value
// ends after the 1, and NextElement fails on the point.
bool ValueLong::Parse(Reader& r) {
    bool negative = false;
    if (!r.AtEnd() && r.Peek() == L'-') {
        negative = true;
        r.Advance();
        if (r.AtEnd()) {
            r.Fail(kErrorMinusAtEnd);
            return false;
        }
    }
    uint32_t v = 0;
    bool digits = false;
    while (!r.AtEnd() && IsDigit(r.Peek())) {
        v = v * 10u + static_cast<uint32_t>(r.Peek() - L'0');  // wraps modulo 2^32 by design
        digits = true;
        r.Advance();
    }
    if (!digits) return false;
    // Negating while still unsigned gives -2147483648 exactly, without signed overflow. Without a
    // minus, 4294967295 is stored as -1.
    if (negative) v = 0u - v;
    value = static_cast<int32_t>(v);
    return true;
}

bool ValueLong::Write(std::wstring& out, bool, int, int) const {
    out += std::to_wstring(value);
    return true;
}

bool ValueString::Parse(Reader& r) {
    r.SkipSpace();
    if (r.AtEnd() || r.Peek() != L'"' || r.Left() == 1) {
        r.Fail(kErrorQuoteExpected);
        return false;
    }
    r.Advance();
    // Collected apart and swapped in only at the closing quote, so a string that fails to parse
    // leaves `value` unchanged.
    std::wstring text;
    while (!r.AtEnd()) {
        wchar_t c = r.Peek();
        if (c == L'"') {
            r.Advance();
            value.swap(text);
            return true;
        }
        r.Advance();
        if (c != L'\\') {
            text += c;  // control characters are taken as they are
            continue;
        }
        if (r.AtEnd()) break;  // a backslash that ends the text: the string is not closed
        // Index of the character after the backslash; a bad hexadecimal digit further on is
        // reported here too.
        const size_t at = r.Index();
        const wchar_t e = r.Peek();
        r.Advance();
        if (e != L'u') {
            const wchar_t* escaped = EscapedChar(e);
            if (escaped == nullptr) {
                r.Fail(kErrorBadEscape, at);
                return false;
            }
            text += *escaped;
            continue;
        }
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = r.AtEnd() ? -1 : HexDigit(r.Peek());
            if (d < 0) {
                r.Fail(kErrorBadEscape, at);
                return false;
            }
            unit = unit * 16u + static_cast<unsigned>(d);
            r.Advance();
        }
        if (unit == 0) {  // the text would be cut short by anyone reading it as a C string
            r.Fail(kErrorBadEscape, at);
            return false;
        }
        // Each escape gives one UTF-16 unit, so a character outside the basic plane takes two
        // escapes and two units.
        text += static_cast<wchar_t>(unit);
    }
    r.Fail(kErrorStringNotClosed);
    return false;
}

void ValueString::WriteQuoted(std::wstring& out, const std::wstring& text) {
    out += L'"';
    for (wchar_t c : text) {
        if (const wchar_t* letter = EscapeLetter(c)) {
            out += L'\\';
            out += *letter;
        } else if ((c >= 1 && c <= 31) || (c >= 127 && c <= 255)) {
            static const wchar_t kHex[] = L"0123456789abcdef";
            out += L"\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    out += L'"';
}

bool ValueString::Write(std::wstring& out, bool, int, int) const {
    WriteQuoted(out, value);
    return true;
}

// ---- Array

ValueArray::~ValueArray() = default;

// Takes ownership and records the position that Handle::Member later passes to Replace. A null
// pointer is stored as a JSON null, because Write uses the elements without testing them.
Value* ValueArray::Append(std::unique_ptr<Value> v) {
    if (!v) v.reset(new ValueNull());
    v->container_ = this;
    v->index_ = elements_.size();
    v->name_ = nullptr;
    elements_.push_back(std::move(v));
    return elements_.back().get();
}

// The caller must pass an index inside the array and a value that is not null. The old element is
// deleted, so pointers to it end here.
void ValueArray::Replace(size_t i, std::unique_ptr<Value> v) {
    v->container_ = this;
    v->index_ = i;
    v->name_ = nullptr;
    elements_[i] = std::move(v);
}

bool ValueArray::Parse(Reader& r) {
    DepthScope depth(r);
    Step step = OpenContainer(r, L'[', L']', kErrorArrayExpected);
    while (step == Step::kMore) {
        std::unique_ptr<Value> v = ReadElement(r);
        if (!v) return false;
        Append(std::move(v));
        step = NextElement(r, L']');
    }
    return step == Step::kClosed;
}

bool ValueArray::Write(std::wstring& out, bool pretty, int level, int step) const {
    // In pretty form an empty array or a single scalar stays on one line, as in [1]; a second
    // element or a nested container puts each element on its own line.
    bool broken = elements_.size() > 1;
    for (const auto& e : elements_) {
        if (e->Type() == kTypeArray || e->Type() == kTypeObject) broken = true;
    }
    const bool lines = pretty && broken;
    out += L'[';
    if (lines) out += L"\r\n";
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (lines) {
            if (i > 0) out += L"\r\n";
            Indent(out, level + step);
        }
        elements_[i]->Write(out, pretty, level + step, step);
        if (i + 1 < elements_.size()) out += pretty ? L", " : L",";
    }
    if (lines) {
        out += L"\r\n";
        Indent(out, level);
    }
    out += L']';
    return true;
}

// ---- Object

ValueObject::~ValueObject() = default;

Value* ValueObject::Find(const std::wstring& name) const {
    auto it = members_.find(name);
    return it == members_.end() ? nullptr : it->second.get();
}

Value* ValueObject::Set(const std::wstring& name, std::unique_ptr<Value> v) {
    if (!v) v.reset(new ValueNull());
    auto it = members_.find(name);
    // The key goes in first with an empty value, so that name_ can point at the stored key and not
    // at the caller's `name`, which may not live as long.
    if (it == members_.end()) it = members_.emplace(name, nullptr).first;
    v->container_ = this;
    v->index_ = 0;
    v->name_ = &it->first;
    it->second = std::move(v);  // deletes a value that was there
    return it->second.get();
}

bool ValueObject::Parse(Reader& r) {
    DepthScope depth(r);
    Step step = OpenContainer(r, L'{', L'}', kErrorObjectExpected);
    ValueString name;
    while (step == Step::kMore) {
        if (!name.Parse(r)) return false;
        r.SkipSpace();
        if (r.AtEnd() || r.Peek() != L':') {
            r.Fail(kErrorColonExpected);
            return false;
        }
        r.Advance();
        std::unique_ptr<Value> v = ReadElement(r);
        if (!v) return false;
        // A repeated name keeps its last value: {"a":1,"a":2} gives 2 for "a".
        Set(name.value, std::move(v));
        step = NextElement(r, L'}');
    }
    return step == Step::kClosed;
}

bool ValueObject::Write(std::wstring& out, bool pretty, int level, int step) const {
    out += L'{';
    // Unlike an array, an object is broken into lines whatever it holds; an empty one has its
    // brackets on two lines.
    if (pretty) out += L"\r\n";
    size_t left = members_.size();
    for (const auto& m : members_) {
        if (pretty) Indent(out, level + step);
        ValueString::WriteQuoted(out, m.first);
        out += pretty ? L" : " : L":";
        m.second->Write(out, pretty, level + step, step);
        // `left` counts the members still to be written, so the last one gets no comma.
        if (--left != 0) out += L',';
        if (pretty) out += L"\r\n";
    }
    if (pretty) Indent(out, level);
    out += L'}';
    return true;
}

// ---- Document

Document::~Document() { Clear(); }

// value_ is the document's own handle on the tree in top_, so both are emptied together; otherwise
// the handle methods would reach a deleted value.
void Document::Clear() noexcept {
    top_.reset();
    value_ = nullptr;
}

void Document::SetValue(std::unique_ptr<Value> v) {
    Clear();
    if (v) {
        // With no container, a top value that is not an object is never replaced by
        // Handle::Member.
        v->container_ = nullptr;
        v->index_ = 0;
        v->name_ = nullptr;
    }
    top_ = std::move(v);
    value_ = top_.get();
}

// Tries boolean, number, string, array and object in that order and keeps the first that parses; a
// top-level null is not among them. A failed call leaves the document empty, since the old tree
// goes before the first attempt.
bool Document::Parse(const std::wstring& text) {
    // Copied before the old tree goes: the text may be one of its strings.
    std::wstring copy;
    bool copied = true;
    try {
        copy = text;
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    Clear();
    error_.Set(kErrorNone, -1, -1);
    // The error was just reset, so here the false result alone tells of the failure.
    if (!copied) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt begins at the first character with no error recorded, whatever the one
        // before consumed.
        Reader reader(copy.data(), copy.size());
        std::unique_ptr<Value> v;
        bool ok = false;
        try {
            switch (attempt) {
                case 0:
                    v.reset(new ValueBool());
                    break;
                case 1:
                    v.reset(new ValueLong());
                    break;
                case 2:
                    v.reset(new ValueString());
                    break;
                case 3:
                    v.reset(new ValueArray());
                    break;
                default:
                    v.reset(new ValueObject());
                    break;
            }
            ok = v->Parse(reader);
        } catch (const std::bad_alloc&) {
            ok = false;  // a value that cannot be allocated fails its attempt
        }
        if (ok) {
            SetValue(std::move(v));
            return true;
        }
        error_ = reader.GetError();
    }
    return false;
}

Handle& Document::Member(const std::wstring& name) {
    // An empty document becomes an empty object first, so a tree can be built by Member calls
    // alone.
    if (value_ == nullptr) SetValue(std::unique_ptr<Value>(new ValueObject()));
    return Handle::Member(name);
}

}  // namespace ZuJson
