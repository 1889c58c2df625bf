// Test content that does not compress: pseudo-random bytes, the same for the same seed, and the
// same bytes with a few of them changed, as one release of a file differs from the one before.
#pragma once
#include <string>

namespace qortest {

inline std::string NoiseBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 7;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// `count` bytes of `s` changed at places spread by `seed`.
inline std::string ChangedBytes(std::string s, unsigned seed, unsigned count = 8) {
    if (s.empty()) return s;
    for (unsigned i = 0; i < count; ++i) s[(seed * 7919u + i * 104729u) % s.size()] ^= 0x42;
    return s;
}

}  // namespace qortest
