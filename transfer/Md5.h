// MD5 message digest (RFC 1321).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qor {

class Md5 {
public:
    Md5() { Reset(); }
    void Reset();
    void Update(const void* data, size_t size);
    // Writes the 16 digest bytes; the context must be Reset before further use.
    void Finish(uint8_t digest[16]);

    // 32 lower-case hex digits of a digest.
    static std::wstring ToHex(const uint8_t digest[16]);

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_;
    uint8_t buffer_[64];
};

}  // namespace qor
