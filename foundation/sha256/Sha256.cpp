/*
 * Computes SHA-256 through libsodium, over one buffer, piece by piece, or over a whole file, and
 * converts digests to and from hex. Sha256OfFile feeds its chunks to a Sha256Stream, so a large
 * file is not loaded whole.
 */
#include "foundation/sha256/Sha256.h"

#include <windows.h>

#include <sodium.h>

#include "platform/UniqueHandle.h"

namespace qor {

Sha256Stream::Sha256Stream() : state_(new crypto_hash_sha256_state) { crypto_hash_sha256_init(state_.get()); }
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Update(const void* data, size_t size) {
    crypto_hash_sha256_update(state_.get(), static_cast<const unsigned char*>(data), size);
}

Sha256Digest Sha256Stream::Final() {
    Sha256Digest digest{};
    crypto_hash_sha256_final(state_.get(), digest.data());
    // Starts a fresh hash, so the same stream can take another message.
    crypto_hash_sha256_init(state_.get());
    return digest;
}

Sha256Digest Sha256OfBytes(const void* data, size_t size) {
    Sha256Digest digest{};
    crypto_hash_sha256(digest.data(), static_cast<const unsigned char*>(data), size);
    return digest;
}

bool Sha256OfFile(const std::wstring& path, Sha256Digest* digest, uint64_t* size) {
    // Sharing for reading only keeps others from opening the file for writing while it is hashed.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    Sha256Stream stream;
    uint64_t total = 0;
    // Static keeps 64 KB off the stack, and thread_local gives concurrent calls their own buffer.
    static thread_local unsigned char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) return false;
        // A successful read of 0 bytes is the end of the file; an empty file gives the digest of
        // no bytes.
        if (got == 0) break;
        stream.Update(chunk, got);
        total += got;
    }
    *digest = stream.Final();
    if (size) *size = total;
    return true;
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

bool ParseSha256Hex(const std::string& text, Sha256Digest* digest) {
    if (text.size() != 64) return false;
    auto nibble = [](char c) {
        // Upper-case digits are refused, matching what Sha256Hex writes.
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    Sha256Digest out{};
    for (size_t i = 0; i < 32; ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "a7" gives 10 and 7, and 10 << 4 | 7 is 167.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    *digest = out;
    return true;
}

}  // namespace qor
