/*
 * Turns INI bytes into a sorted map of sections and hands out light handles into it. LoadFile
 * reads the file whole and passes it to Parse, which picks the encoding, cuts the text at its
 * first NUL and runs Parser over the rest. Handles are bare pointers into the map's nodes: adding
 * sections or keys leaves them valid, but Parse clears the map and with it what they point to.
 */
#include "foundation/ini/IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <new>

#include "platform/AsciiFold.h"
#include "platform/LastError.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"

namespace ZUIni {
namespace {

inline bool IsSpace(wchar_t c) noexcept { return ::iswspace(c) != 0; }
inline bool IsLineEnd(wchar_t c) noexcept { return c == L'\r' || c == L'\n'; }

// The parser proper: a cursor over text that has already been cut at its first NUL.
class Parser {
public:
    Parser(const wchar_t* text, size_t length, SectionMap& sections)
        : p_(text), end_(text + length), sections_(sections) {}

    void Run() {
        Section* current = nullptr;
        for (;;) {
            // This passes line ends too, so each turn starts at the first visible character of a
            // line. Every branch below then moves the cursor to that line's end, which is what
            // makes the loop finish.
            SkipSpace();
            if (p_ == end_) return;
            if (*p_ == L'[') {
                current = Header();
            } else if (current == nullptr || *p_ == L';') {
                SkipLine();  // a comment, or a line outside any section
            } else {
                KeyLine(*current);
            }
        }
    }

private:
    void SkipSpace() noexcept {
        while (p_ != end_ && IsSpace(*p_)) ++p_;
    }
    void SkipLine() noexcept {
        while (p_ != end_ && !IsLineEnd(*p_)) ++p_;
    }
    // Finds the end without moving the cursor; it bounds the searches for "]" and "=", which must
    // not run into the next line.
    const wchar_t* LineEnd() const noexcept {
        const wchar_t* q = p_;
        while (q != end_ && !IsLineEnd(*q)) ++q;
        return q;
    }
    static std::wstring Trimmed(const wchar_t* b, const wchar_t* e) {
        while (b != e && IsSpace(*b)) ++b;
        while (e != b && IsSpace(e[-1])) --e;
        return std::wstring(b, e);
    }

    // At "[": the section the header opens, or null for a header without "]" or with an empty name,
    // which leaves the reader outside any section until the next good header.
    Section* Header() {
        const wchar_t* lineEnd = LineEnd();
        const wchar_t* open = p_ + 1;
        const wchar_t* close = open;
        while (close != lineEnd && *close != L']') ++close;
        p_ = lineEnd;  // the rest of the header line is ignored either way
        if (close == lineEnd) return nullptr;
        std::wstring name = Trimmed(open, close);
        if (name.empty()) return nullptr;
        // A header that repeats a name returns to the same section, so its keys add to the earlier
        // ones or overwrite them.
        return &sections_[name];
    }

    // The first "=" splits the line: "a = b=c ; d" stores "b=c ; d" under "a", as a ";" counts as
    // a comment only at the start of a line. "a=" stores an empty value, while "=b" and a line
    // without "=" are dropped.
    void KeyLine(Section& section) {
        const wchar_t* lineEnd = LineEnd();
        const wchar_t* eq = p_;
        while (eq != lineEnd && *eq != L'=') ++eq;
        const wchar_t* begin = p_;
        p_ = lineEnd;
        if (eq == lineEnd) return;
        std::wstring key = Trimmed(begin, eq);
        if (key.empty()) return;
        // operator[] keeps the first spelling of a name that is repeated in another case.
        section[key] = Trimmed(eq + 1, lineEnd);
    }

    const wchar_t* p_;
    const wchar_t* end_;
    SectionMap& sections_;
};

// Converts a byte text from `codePage`, up to its first NUL byte. Broken sequences become U+FFFD
// instead of losing the whole file.
bool Convert(UINT codePage, const char* bytes, size_t count, std::wstring& out) {
    // Cutting before the conversion keeps bytes after the NUL from being decoded at all.
    const void* nul = std::memchr(bytes, 0, count);
    if (nul != nullptr) count = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    bool ok = false;
    out = qor::FromCodePage(codePage, bytes, count, &ok);
    return ok;
}

}  // namespace

bool NameLess::operator()(const std::wstring& a, const std::wstring& b) const noexcept {
    return qor::AsciiFoldCompare(a, b) < 0;
}

std::wstring KeyHandle::GetString() const { return value_ ? *value_ : std::wstring(); }

unsigned long KeyHandle::GetNumber() const {
    // Zero is also the result for text without digits, so a caller that must tell the two apart
    // needs GetString.
    if (value_ == nullptr) return 0;
    return std::wcstoul(value_->c_str(), nullptr, 10);
}

std::wstring SectionHandle::Name() const { return name_ ? *name_ : std::wstring(); }

bool SectionHandle::HasKey(const wchar_t* key) const {
    if (section_ == nullptr || key == nullptr || *key == L'\0') return false;
    return section_->find(key) != section_->end();
}

KeyHandle SectionHandle::Key(const wchar_t* key) const {
    if (section_ == nullptr || key == nullptr || *key == L'\0') return KeyHandle();
    // A const method may insert here because constness covers the handle's pointer, not the
    // section behind it. The map node's address stays good when more keys are added.
    return KeyHandle(&(*section_)[key]);
}

Document::Document(const std::wstring& text, const std::wstring& path) : text_(text) {
    (void)LoadFile(path.c_str());
}

Document::~Document() = default;

HRESULT Document::LoadFile(const wchar_t* path) {
    if (path == nullptr) return E_POINTER;
    // Without FILE_SHARE_WRITE the open fails while another handle has the file open for writing,
    // so a file still being written is not read.
    qor::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return qor::LastErrorResult();
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.Get(), &size)) return qor::LastErrorResult();
    // The limit comes from ReadFile, whose count is a DWORD; the file is taken in one call.
    if (size.QuadPart < 0 || size.QuadPart > static_cast<LONGLONG>(MAXDWORD)) return S_OK;  // not read

    const DWORD count = static_cast<DWORD>(size.QuadPart);
    // An empty file still goes on to Parse with a count of 0, which empties the document.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[count ? count : 1]);
    if (!buffer) return E_OUTOFMEMORY;
    DWORD read = 0;
    if (!::ReadFile(file.Get(), buffer.get(), count, &read, nullptr)) return qor::LastErrorResult();
    if (read < count) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    return Parse(buffer.get(), count);
}

HRESULT Document::Parse(const void* bytes, size_t count) {
    // Cleared before the check for input, so null or empty bytes leave an empty document rather
    // than the old one.
    sections_.clear();
    if (bytes == nullptr || count == 0) return S_OK;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    try {
        std::wstring converted;
        const wchar_t* text = nullptr;
        size_t length = 0;
        if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            if (!Convert(CP_UTF8, reinterpret_cast<const char*>(b + 3), count - 3, converted))
                return E_OUTOFMEMORY;
            text = converted.data();
            length = converted.size();
        } else if (count >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            // A trailing odd byte is dropped: 7 bytes give (7 - 2) / 2 = 2 code units.
            length = (count - 2) / 2;
            if ((reinterpret_cast<uintptr_t>(b + 2) % alignof(wchar_t)) == 0) {
                // The caller's buffer is read in place; the parser copies names and values into
                // the map, so nothing refers to the buffer afterwards.
                text = reinterpret_cast<const wchar_t*>(b + 2);
            } else {  // a caller's buffer at an odd address: copy rather than read misaligned
                converted.resize(length);
                std::memcpy(&converted[0], b + 2, length * sizeof(wchar_t));
                text = converted.data();
            }
        } else {
            if (!Convert(CP_THREAD_ACP, reinterpret_cast<const char*>(b), count, converted))
                return E_OUTOFMEMORY;
            text = converted.data();
            length = converted.size();
        }
        // This matters for UTF-16 text, which does not pass through Convert; byte texts were cut
        // there.
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == L'\0') {
                length = i;
                break;
            }
        }
        Parser(text, length, sections_).Run();
    } catch (const std::bad_alloc&) {
        // Sections read before memory ran out are dropped, so a caller sees an empty document and
        // not half of one.
        sections_.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool Document::HasSection(const wchar_t* name) const {
    if (name == nullptr || *name == L'\0') return false;
    return sections_.find(name) != sections_.end();
}

SectionHandle Document::Section(const wchar_t* name) {
    if (name == nullptr || *name == L'\0') return SectionHandle();
    // An existing section is left as it is, with the spelling it was first stored under.
    auto it = sections_.try_emplace(name).first;
    return SectionHandle(&it->first, &it->second);
}

}  // namespace ZUIni
