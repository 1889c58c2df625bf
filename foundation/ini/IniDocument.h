// Read-only INI documents: the update server's index files are read through this.
// The text comes from outside the program, so the parser follows its small grammar exactly and
// skips whatever does not fit; lookups never fail.
#pragma once
#include <windows.h>

#include <cstddef>
#include <map>
#include <string>

namespace ZUIni {

// Section and key names compare as UTF-16 code units with only A-Z folded to a-z: [Info] and
// [INFO] are one section, while letters outside ASCII are never folded and no locale is involved.
struct NameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const noexcept;
};

// Key name -> value. A repeated name keeps the spelling it was first stored with.
using Section = std::map<std::wstring, std::wstring, NameLess>;
// Section name -> section, iterated in ascending folded order (p10 before p2).
using SectionMap = std::map<std::wstring, Section, NameLess>;

class Document;

// One entry of one section. Valid while its document lives and is not parsed again.
class KeyHandle {
public:
    KeyHandle() = default;  // invalid
    bool IsValid() const noexcept { return value_ != nullptr; }
    // The value; empty for an invalid handle.
    std::wstring GetString() const;
    // The value read as wcstoul reads it in base 10: leading blanks skipped, digits up to the first
    // non-digit, no digits 0, too large 4294967295, a leading minus negates modulo 2^32.
    // An invalid handle reads as 0.
    unsigned long GetNumber() const;

private:
    friend class SectionHandle;
    explicit KeyHandle(std::wstring* value) noexcept : value_(value) {}
    std::wstring* value_ = nullptr;
};

// One section of a document. Valid while its document lives and is not parsed again.
class SectionHandle {
public:
    SectionHandle() = default;  // invalid
    bool IsValid() const noexcept { return section_ != nullptr; }
    // The name as first spelled in the text (or by the access that created the section).
    std::wstring Name() const;
    // True when the section holds the key. Creates nothing.
    bool HasKey(const wchar_t* key) const;
    bool HasKey(const std::wstring& key) const { return HasKey(key.c_str()); }
    // The key's entry; a missing key is created with an empty value. Use HasKey first to only test.
    // A null or empty key, or an invalid section handle, gives an invalid key handle.
    KeyHandle Key(const wchar_t* key) const;
    KeyHandle Key(const std::wstring& key) const { return Key(key.c_str()); }
    KeyHandle operator[](const wchar_t* key) const { return Key(key); }

private:
    friend class Document;
    SectionHandle(const std::wstring* name, Section* section) noexcept : name_(name), section_(section) {}
    const std::wstring* name_ = nullptr;
    Section* section_ = nullptr;
};

class Document {
public:
    Document() = default;
    // Keeps `text` with the document (the engine keeps the index's sub path here) and loads the
    // file. The result of loading is dropped: a missing or unreadable file gives an empty document.
    Document(const std::wstring& text, const std::wstring& path);
    virtual ~Document();

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads the whole file and parses it. S_OK; E_POINTER for a null path; the system error of
    // opening, sizing or reading as an HRESULT; E_OUTOFMEMORY when the buffer cannot be had;
    // HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) for a short read. A file of 4 GiB or more is not read:
    // S_OK, and the document stays as it was.
    HRESULT LoadFile(const wchar_t* path);
    HRESULT LoadFile(const std::wstring& path) { return LoadFile(path.c_str()); }

    // Empties the document, detects the encoding (EF BB BF UTF-8, FF FE UTF-16 LE, else the
    // thread's ANSI code page) and parses. S_OK, or E_OUTOFMEMORY. Bad lines are skipped, never
    // reported. Invalidates every handle taken before.
    HRESULT Parse(const void* bytes, size_t count);

    // True when a section of that name exists. Creates nothing.
    bool HasSection(const wchar_t* name) const;
    bool HasSection(const std::wstring& name) const { return HasSection(name.c_str()); }
    // The section; a missing one is created empty. A null or empty name gives an invalid handle.
    SectionHandle Section(const wchar_t* name);
    SectionHandle Section(const std::wstring& name) { return Section(name.c_str()); }
    SectionHandle operator[](const wchar_t* name) { return Section(name); }
    // The handle of the section an iterator stands on.
    SectionHandle Section(SectionMap::iterator it) noexcept { return SectionHandle(&it->first, &it->second); }

    // Sections in ascending folded name order; it->first is the section's name.
    SectionMap::iterator begin() noexcept { return sections_.begin(); }
    SectionMap::iterator end() noexcept { return sections_.end(); }
    SectionMap::const_iterator begin() const noexcept { return sections_.begin(); }
    SectionMap::const_iterator end() const noexcept { return sections_.end(); }
    size_t SectionCount() const noexcept { return sections_.size(); }

    // The text given at construction.
    const std::wstring& Text() const noexcept { return text_; }

private:
    SectionMap sections_;
    std::wstring text_;
};

}  // namespace ZUIni
