#include "transfer/FileCheck.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/AsciiFold.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "transfer/Md5.h"

namespace qor {
namespace {

const DWORD kCrcBlock = 4096;
const DWORD kCrcReadRun = 16 * kCrcBlock;

}  // namespace

bool ComputeFileCheck(const std::wstring& path, const wchar_t* name, std::wstring& check) {
    return ComputeFileCheck(path, name, check, nullptr, nullptr);
}

bool ComputeFileCheck(const std::wstring& path, const wchar_t* name, std::wstring& check,
                      Sha256Digest* digest, uint64_t* size) {
    // Sharing only reads makes the open fail while another handle has write access, and keeps new
    // writers out during hashing.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;

    Md5 md5;
    std::unique_ptr<Sha256Stream> sha256(digest ? new Sha256Stream : nullptr);
    uint64_t total = 0;
    unsigned char block[4096];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), block, sizeof block, &read, nullptr)) return false;
        if (read == 0) break;
        md5.Update(block, read);
        if (sha256) sha256->Update(block, read);
        total += read;
    }
    uint8_t md5Digest[16];
    md5.Finish(md5Digest);
    // The outputs are assigned only after the whole file was read, so a failed read leaves them
    // all untouched.
    if (sha256) *digest = sha256->Final();
    if (size) *size = total;

    check = CheckValueFromDigest(md5Digest, name);
    return true;
}

std::wstring CheckValueFromDigest(const uint8_t digest[16], const wchar_t* name) {
    std::wstring text = Md5::ToHex(digest);
    if (name) text += name;
    for (wchar_t& c : text) c = AsciiLower(c);

    // The server computed the value over as many bytes of the ANSI text as the text has UTF-16
    // units; a name with double-byte characters therefore loses its tail. Kept for compatibility.
    std::string ansi = ToAnsi(text);
    // For 中文.txt on a double-byte code page, 32 + 6 = 38 units become 40 bytes; 38 are hashed and
    // the final "xt" has no effect. Taking the smaller length also keeps the read inside ansi.
    size_t length = text.size() < ansi.size() ? text.size() : ansi.size();
    Md5 md5;
    md5.Update(ansi.data(), length);
    uint8_t second[16];
    md5.Finish(second);
    return Md5::ToHex(second);
}

std::wstring ComputeBytesCheck(const void* data, size_t size, const wchar_t* name) {
    Md5 md5;
    md5.Update(data, size);
    uint8_t digest[16];
    md5.Finish(digest);
    return CheckValueFromDigest(digest, name);
}

bool ComputeFileCrc32(const std::wstring& path, uint32_t* crc) {
    *crc = 0;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return true;
    // The file is read in larger runs (one system call per 64 KiB) and handed to crc32 in
    // 4,096-byte blocks, chained as zlib chains them; the result is the same as block-wise reading.
    std::vector<unsigned char> run(kCrcReadRun);
    uLong value = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), run.data(), kCrcReadRun, &got, nullptr)) return false;
        if (got == 0) break;
        for (DWORD at = 0; at < got; at += kCrcBlock)
            value = ::crc32(value, run.data() + at, std::min(kCrcBlock, got - at));
    }
    *crc = static_cast<uint32_t>(value);
    return true;
}

}  // namespace qor
