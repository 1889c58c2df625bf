/*
 * Unpacks a zlib stream in memory: the source is read into one buffer, then decompressed from its
 * start into ever larger buffers until the result fits, and only then is the destination opened.
 */
#include "transfer/UnpackFile.h"

#include <windows.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>

#include "platform/UniqueHandle.h"

namespace qor {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

// malloc(0) may return null, so a zero size asks for one byte.
Buffer Allocate(size_t size) { return Buffer(static_cast<unsigned char*>(std::malloc(size ? size : 1))); }

constexpr uLongf kFirstCapacity = 1024 * 1024;
constexpr uLongf kLastDoubling = 50 * 1024 * 1024;  // 64 MiB is the last capacity tried

}  // namespace

bool UnpackFile(const wchar_t* source, const wchar_t* destination) {
    if (!source || !destination) return false;

    UniqueFile in(::CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return false;
    DWORD size = ::GetFileSize(in.Get(), nullptr);
    if (size == INVALID_FILE_SIZE) return false;
    Buffer packed = Allocate(size);
    if (!packed) return false;
    DWORD read = 0;
    if (!::ReadFile(in.Get(), packed.get(), size, &read, nullptr)) return false;
    in.Reset();

    // A 3 MiB result fails at 1 and 2 MiB and fits at 4.
    for (uLongf capacity = kFirstCapacity;; capacity *= 2) {
        Buffer out = Allocate(capacity);
        if (!out) return false;
        // uncompress overwrites this with the unpacked size, so each try sets it again.
        uLongf length = capacity;
        int rc = ::uncompress(out.get(), &length, packed.get(), read);
        if (rc == Z_OK) {
            UniqueFile file(::CreateFileW(destination, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) return false;
            DWORD written = 0;
            return ::WriteFile(file.Get(), out.get(), length, &written, nullptr) && written == length;
        }
        // Only Z_BUF_ERROR earns a larger buffer; 32 MiB still doubles to 64, where the loop ends.
        if (rc != Z_BUF_ERROR || capacity > kLastDoubling) return false;
    }
}

}  // namespace qor
