// SHA-256 digests of bytes and of files, and their hexadecimal text.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct crypto_hash_sha256_state;

namespace qor {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256OfBytes(const void* data, size_t size);
inline Sha256Digest Sha256OfBytes(const std::string& bytes) {
    return Sha256OfBytes(bytes.data(), bytes.size());
}

// Reads the whole file (sharing reading only, so nobody writes it meanwhile). False when it cannot
// be opened or read to its end.
bool Sha256OfFile(const std::wstring& path, Sha256Digest* digest, uint64_t* size);

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);
// Exactly 64 lower-case hexadecimal digits; anything else is false.
bool ParseSha256Hex(const std::string& text, Sha256Digest* digest);

// Feeds a digest piece by piece, for callers that already read the bytes for another purpose.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void Update(const void* data, size_t size);
    Sha256Digest Final();

private:
    std::unique_ptr<crypto_hash_sha256_state> state_;
};

}  // namespace qor
