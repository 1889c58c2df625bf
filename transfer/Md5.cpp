/*
 * The code turns a byte stream of any length into a 16-byte MD5 digest. Reset loads the starting
 * state, Update cuts the input into 64-byte blocks and feeds each to Transform, and Finish pads
 * the message through Update before writing out the state. Bytes that do not fill a block wait in
 * buffer_, and how many wait there is derived from bitCount_ instead of being stored. The split of
 * the input over Update calls therefore does not change the digest, but their order does.
 */
#include "transfer/Md5.h"

#include <cstring>

namespace qor {
namespace {

// n must stay within 1 to 31, since a shift by 32 is undefined; the steps below use 4 to 23.
// Rotl(0x80000001, 4) gives 0x00000018.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Bitwise choice without a branch: where a bit of x is 1 the result takes y's bit, otherwise z's.
// G does the same with z choosing between x and y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Assembling the word byte by byte gives the same value on any host and needs no alignment of p:
// bytes 01 02 03 04 become 0x04030201.
inline uint32_t LoadLe(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Only the first register changes, and b is added after the rotation. The macro expands to two
// statements, so it must not be the unbraced body of an if or a loop.
#define QOR_MD5_STEP(f, a, b, c, d, x, t, s) \
    a += f(b, c, d) + (x) + (t);             \
    a = Rotl(a, s) + b;

}  // namespace

// buffer_ need not be cleared: with bitCount_ at 0, none of its bytes count as waiting.
void Md5::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    bitCount_ = 0;
}

void Md5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe(block + 4 * i);
    // The steps work on copies because the old state is added back at the end.
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    // Four rounds of 16 steps, each round using every word of x once in its own order. The
    // register arguments shift by one place per step, so four steps renew all four registers, each
    // building on the ones before.
    QOR_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
    QOR_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
    QOR_MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
    QOR_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
    QOR_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
    QOR_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
    QOR_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
    QOR_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
    QOR_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
    QOR_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
    QOR_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
    QOR_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
    QOR_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
    QOR_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
    QOR_MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
    QOR_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)

    QOR_MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562, 5)
    QOR_MD5_STEP(G, d, a, b, c, x[6], 0xc040b340, 9)
    QOR_MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51, 14)
    QOR_MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
    QOR_MD5_STEP(G, a, b, c, d, x[5], 0xd62f105d, 5)
    QOR_MD5_STEP(G, d, a, b, c, x[10], 0x02441453, 9)
    QOR_MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681, 14)
    QOR_MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
    QOR_MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6, 5)
    QOR_MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6, 9)
    QOR_MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87, 14)
    QOR_MD5_STEP(G, b, c, d, a, x[8], 0x455a14ed, 20)
    QOR_MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905, 5)
    QOR_MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8, 9)
    QOR_MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9, 14)
    QOR_MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8a, 20)

    QOR_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
    QOR_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
    QOR_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
    QOR_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
    QOR_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
    QOR_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    QOR_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
    QOR_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
    QOR_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
    QOR_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
    QOR_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
    QOR_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
    QOR_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
    QOR_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
    QOR_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
    QOR_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)

    QOR_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
    QOR_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
    QOR_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
    QOR_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
    QOR_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
    QOR_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    QOR_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
    QOR_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
    QOR_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
    QOR_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    QOR_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
    QOR_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
    QOR_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
    QOR_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
    QOR_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
    QOR_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

#undef QOR_MD5_STEP

void Md5::Update(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Bytes waiting in buffer_: after 70 bytes bitCount_ is 560, and 70 & 63 leaves 6. This must
    // be read before bitCount_ grows.
    size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
    bitCount_ += static_cast<uint64_t>(size) << 3;
    if (used) {
        size_t take = 64 - used;
        // An exact fit does not return here: it completes the block, which has to be transformed
        // now because the next call would see 0 bytes waiting.
        if (size < take) {
            std::memcpy(buffer_ + used, p, size);
            return;
        }
        std::memcpy(buffer_ + used, p, take);
        Transform(buffer_);
        p += take;
        size -= take;
    }
    // Whole blocks are hashed straight from the caller's memory; only the tail is copied, to the
    // start of buffer_, which is empty by now.
    for (; size >= 64; p += 64, size -= 64) Transform(p);
    if (size) std::memcpy(buffer_, p, size);
}

void Md5::Finish(uint8_t digest[16]) {
    uint8_t length[8];
    // The length is saved before padding, because the Update calls below add the padding to
    // bitCount_ as well.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));
    static const uint8_t kPad[64] = {0x80};
    size_t used = static_cast<size_t>((bitCount_ >> 3) & 63);
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes waiting it
    // adds 53; with 56 waiting it adds 64 and spills into another block. The amount is 1 to 64, so
    // kPad is long enough and its 0x80 byte is always included.
    Update(kPad, used < 56 ? 56 - used : 120 - used);
    Update(length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
}

std::wstring Md5::ToHex(const uint8_t digest[16]) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring out(32, L'0');
    for (int i = 0; i < 16; ++i) {
        // The high half comes first, so byte 0x3c is written as "3c".
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return out;
}

}  // namespace qor
