/*
 * Inflates a zlib stream from one file into another through two fixed buffers. The output grows in
 * a side file, which replaces the destination only after zlib has reported the end of the stream.
 * Inflater ties zlib's state to a scope, so every early return of the loop releases it.
 */
#include "transfer/UnpackFile.h"

#include <windows.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/UniqueHandle.h"

namespace qor {
namespace {

constexpr DWORD kBlockBytes = 256 * 1024;

class Inflater {
public:
    Inflater() { ok_ = ::inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) ::inflateEnd(&stream_);
    }
    // zlib's state points back to its z_stream, and a copy would end the same state twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Stream() { return stream_; }

private:
    // The zeroed allocator fields make inflateInit use zlib's own defaults.
    z_stream stream_{};
    bool ok_ = false;
};

bool WriteAll(HANDLE file, const unsigned char* data, DWORD size) {
    DWORD written = 0;
    return ::WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Inflates `in` into `out` to the end of the stream; bytes after it are ignored, as the one-call
// unpacking did.
bool Inflate(HANDLE in, HANDLE out, uint64_t maxUnpacked) {
    Inflater inflater;
    if (!inflater.Ok()) return false;
    z_stream& stream = inflater.Stream();
    std::vector<unsigned char> packed(kBlockBytes), unpacked(kBlockBytes);
    uint64_t total = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(in, packed.data(), kBlockBytes, &read, nullptr)) return false;
        if (read == 0) return false;  // the stream did not end
        stream.next_in = packed.data();
        stream.avail_in = read;
        // One packed block can unpack to many output blocks, so it is drained before the next
        // read.
        while (stream.avail_in != 0) {
            stream.next_out = unpacked.data();
            stream.avail_out = kBlockBytes;
            const int rc = ::inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && stream.avail_in == 0))
                return false;
            const DWORD produced = kBlockBytes - stream.avail_out;
            // Counted before writing, so the side file never exceeds the limit. With a limit of
            // 300 KiB, a first full block of 256 KiB is written and a second, making 512, is
            // refused.
            total += produced;
            if (total > maxUnpacked || !WriteAll(out, unpacked.data(), produced)) return false;
            // Tested after the write, as the call that ends the stream may also deliver its last
            // bytes.
            if (rc == Z_STREAM_END) return true;
        }
    }
}

}  // namespace

bool UnpackFile(const wchar_t* source, const wchar_t* destination, uint64_t maxUnpacked) {
    if (!source || !destination) return false;
    UniqueFile in(::CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in) return false;
    // Beside the destination, so the move stays a rename on one volume.
    const std::wstring part = std::wstring(destination) + L".part";
    bool ok;
    {
        // Opened without sharing, so this scope must close the handle before the file can be
        // moved.
        UniqueFile out(::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) return false;
        ok = Inflate(in.Get(), out.Get(), maxUnpacked);
    }
    if (ok && ::MoveFileExW(part.c_str(), destination, MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(part.c_str());
    return false;
}

}  // namespace qor
