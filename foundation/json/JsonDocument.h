// A small JSON library for the feature descriptions the host component hands over.
// The dialect is narrow: integers are 32-bit, no fractions or exponents; the top value is a
// boolean, an integer, a string, an array or an object. Errors are a code with line and column.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZuJson {

// Type codes. There is no 6; 0 stands for no value.
enum : int32_t {
    kTypeNone = 0,
    kTypeNull = 1,
    kTypeObject = 2,
    kTypeBool = 3,
    kTypeString = 4,
    kTypeLong = 5,
    kTypeArray = 7,
};

// Parse error codes.
enum : int32_t {
    kErrorNone = 0,
    kErrorObjectExpected = 1,     // "{" expected where an object must begin
    kErrorQuoteExpected = 3,      // opening quote of a string expected
    kErrorStringNotClosed = 4,    // the text ends inside a string
    kErrorMinusAtEnd = 5,         // the text ends right after a "-"
    kErrorColonExpected = 6,      // ":" expected after a member name
    kErrorSeparatorExpected = 7,  // "," or the closing bracket or brace expected
    kErrorBadEscape = 8,          // invalid escape sequence in a string
    kErrorValueExpected = 9,      // an element or member value is missing or unreadable
    kErrorArrayExpected = 10,     // "[" expected where an array must begin
};

class Value;
class ValueObject;
class ValueArray;

// Outcome of a parse step: code, and 1-based line and column of the failing place (-1 unknown).
class Error {
public:
    Error() = default;
    virtual ~Error() = default;
    int32_t GetCode() const noexcept { return code_; }
    int32_t GetLine() const noexcept { return line_; }
    int32_t GetColumn() const noexcept { return column_; }
    void Set(int32_t code, int32_t line, int32_t column) noexcept {
        code_ = code;
        line_ = line;
        column_ = column;
    }

private:
    int32_t code_ = 0;
    int32_t line_ = -1;
    int32_t column_ = -1;
};

// The cursor a parse runs on: the text, the current index, the characters left, and the error
// that the first failing step records (later failures keep it).
class Reader {
public:
    Reader(const wchar_t* text, size_t length) noexcept : text_(text), length_(length) {}
    size_t Index() const noexcept { return index_; }
    size_t Left() const noexcept { return length_ - index_; }
    bool AtEnd() const noexcept { return index_ >= length_; }
    wchar_t Peek() const noexcept { return index_ < length_ ? text_[index_] : L'\0'; }
    // The character `offset` places ahead; NUL past the end.
    wchar_t PeekAt(size_t offset) const noexcept { return offset < Left() ? text_[index_ + offset] : L'\0'; }
    void Advance(size_t n = 1) noexcept { index_ = n < Left() ? index_ + n : length_; }
    void Seek(size_t index) noexcept { index_ = index < length_ ? index : length_; }
    // Blank, tab, CR and LF.
    void SkipSpace() noexcept;
    // Records `code` at `index` unless an earlier step already recorded one.
    void Fail(int32_t code, size_t index) noexcept;
    void Fail(int32_t code) noexcept { Fail(code, index_); }
    bool HasError() const noexcept { return error_.GetCode() != kErrorNone; }
    const Error& GetError() const noexcept { return error_; }
    // Nesting depth of the containers being read; bounded so no text can exhaust the stack.
    int depth = 0;

private:
    const wchar_t* text_;
    size_t length_;
    size_t index_ = 0;
    Error error_;
};

// A reference to a value: the value and the container that holds it (either may be null).
// Handles do not own what they refer to and are valid only while the document lives.
class Handle {
public:
    virtual ~Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    Value* GetContainer() const noexcept { return container_; }
    Value* GetValue() const noexcept { return value_; }
    // The value's type code; kTypeNone when there is no value.
    int32_t GetType() const noexcept;

    // Member access by name, which always yields a handle:
    // - on an object: its member of that name, created first as null when missing;
    // - on a non-object value held in an array or object: that value is replaced in its container
    //   by an empty object (the old value is deleted, so a reference to it dangles), then as above;
    // - otherwise (no value, or a top value that is not an object): the null handle.
    Handle& Member(const std::wstring& name);
    Handle& operator[](const std::wstring& name) { return Member(name); }

    // Typed reads: true and the payload only when the value is of that type.
    bool GetString(std::wstring* out) const;
    bool GetLong(int32_t* out) const;
    bool GetBool(bool* out) const;

    // The shared handle whose container and value are both null.
    static Handle& Null() noexcept;

protected:
    Handle() = default;
    Value* container_ = nullptr;
    Value* value_ = nullptr;
};

class Value : public Handle {
public:
    ~Value() override = default;
    int32_t Type() const noexcept { return type_; }
    // Reads this value's text at the reader's index. False on failure, with or without an error
    // recorded in the reader (a container turns the latter into kErrorValueExpected).
    virtual bool Parse(Reader& reader) = 0;
    // Appends the JSON text. `level` is the current indentation in blanks, `step` the blanks added
    // per nesting level; both only matter when `pretty`. Always true.
    virtual bool Write(std::wstring& out, bool pretty, int level, int step) const = 0;

    // Place in the container: the element index in an array, the member name in an object.
    size_t GetIndex() const noexcept { return index_; }
    const std::wstring* GetName() const noexcept { return name_; }

protected:
    explicit Value(int32_t type) noexcept : type_(type) { value_ = this; }

private:
    friend class ValueObject;
    friend class ValueArray;
    friend class Handle;
    friend class Document;
    int32_t type_;
    size_t index_ = 0;
    const std::wstring* name_ = nullptr;
};

class ValueNull : public Value {
public:
    ValueNull() noexcept : Value(kTypeNull) {}
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;
};

class ValueBool : public Value {
public:
    explicit ValueBool(bool v = false) noexcept : Value(kTypeBool), value(v ? 1 : 0) {}
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;
    int32_t value;  // 1 true, 0 false
};

class ValueString : public Value {
public:
    ValueString() : Value(kTypeString) {}
    explicit ValueString(std::wstring v) : Value(kTypeString), value(std::move(v)) {}
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;
    // Appends `text` as a quoted JSON string.
    static void WriteQuoted(std::wstring& out, const std::wstring& text);
    std::wstring value;
};

class ValueLong : public Value {
public:
    explicit ValueLong(int32_t v = 0) noexcept : Value(kTypeLong), value(v) {}
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;
    int32_t value;
};

class ValueArray : public Value {
public:
    ValueArray() : Value(kTypeArray) {}
    ~ValueArray() override;
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;

    size_t Count() const noexcept { return elements_.size(); }
    Value* At(size_t i) const noexcept { return i < elements_.size() ? elements_[i].get() : nullptr; }
    // Takes ownership; returns the appended value.
    Value* Append(std::unique_ptr<Value> v);

private:
    friend class Handle;
    void Replace(size_t i, std::unique_ptr<Value> v);
    std::vector<std::unique_ptr<Value>> elements_;
};

class ValueObject : public Value {
public:
    // Ordered by UTF-16 code units, case-sensitive.
    using MemberMap = std::map<std::wstring, std::unique_ptr<Value>>;

    ValueObject() : Value(kTypeObject) {}
    ~ValueObject() override;
    bool Parse(Reader& reader) override;
    bool Write(std::wstring& out, bool pretty, int level, int step) const override;

    // The member, or null. Creates nothing (unlike Member).
    Value* Find(const std::wstring& name) const;
    // Stores `v` under `name`, deleting a value already there; returns the stored value.
    Value* Set(const std::wstring& name, std::unique_ptr<Value> v);
    const MemberMap& Members() const noexcept { return members_; }

private:
    MemberMap members_;
};

// Owns the top value of the last successful parse, and the outcome of the last parse.
class Document : public Handle {
public:
    Document() = default;
    ~Document() override;

    // Tries the top value as boolean, integer, string, array and object in turn, each from the
    // start of the text; the first that reads becomes the top value and the rest of the text is
    // ignored. On false there is no top value and GetError() tells code, line and column (of the
    // object attempt). On true the error record is not meaningful.
    bool Parse(const std::wstring& text);
    // A C string; a null pointer reads as the empty text.
    bool Parse(const wchar_t* text) { return Parse(std::wstring(text ? text : L"")); }
    const Error& GetError() const noexcept { return error_; }

    // As on a handle, but a document without a top value first gets an empty object.
    Handle& Member(const std::wstring& name);
    Handle& operator[](const std::wstring& name) { return Member(name); }

    // Replaces the top value (deleting the old one); null leaves the document empty.
    void SetValue(std::unique_ptr<Value> v);

private:
    void Clear() noexcept;
    std::unique_ptr<Value> top_;  // owns what the handle's value_ points at
    Error error_;
};

}  // namespace ZuJson
