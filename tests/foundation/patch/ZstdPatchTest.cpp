// Patches made and applied: byte-exact results for the shapes real releases have, and every kind
// of hostile or damaged patch refused before it costs more than the limit allows.
#include <gtest/gtest.h>

#include <string>

#include <zstd.h>

#include "foundation/patch/ZstdPatch.h"
#include "tests/support/NoiseBytes.h"

namespace qortest {
namespace {

constexpr size_t kLimit = 64u * 1024 * 1024;

std::string Patch(const std::string& base, const std::string& target, size_t limit = kLimit) {
    std::string patch;
    EXPECT_TRUE(qor::CreatePatch(base, target, limit, &patch));
    return patch;
}

TEST(ZstdPatch, ReleasesOfAFileArriveByteExactFromSmallPatches) {
    const std::string big = NoiseBytes(3 * 1024 * 1024, 1);
    struct Case {
        const char* name;
        std::string base, target;
        size_t maxPatch;  // what a useful patch of this change is at most
    };
    const Case cases[] = {
        {"a few bytes changed in 3 MiB", big, ChangedBytes(big, 2, 40), 4096},
        {"a block inserted near the start", big, big.substr(0, 1000) + NoiseBytes(5000, 3) + big.substr(1000),
         8192},
        {"the halves swapped (matches 1.5 MiB apart)", big,
         big.substr(big.size() / 2) + big.substr(0, big.size() / 2), 4096},
        {"records appended to a text", std::string(20000, 'r'), std::string(20000, 'r') + "new record\n",
         256},
        {"the same content", big, big, 1024},
        {"no base at all", std::string(), "content that has no earlier version", 256},
        {"emptied", big, std::string(), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string patch = Patch(c.base, c.target);
        EXPECT_LE(patch.size(), c.maxPatch);
        std::string result = "stale";
        qor::PatchFault fault = qor::PatchFault::kCorrupt;
        ASSERT_TRUE(qor::ApplyPatch(c.base, patch, kLimit, &result, &fault));
        EXPECT_EQ(qor::PatchFault::kNone, fault);
        EXPECT_TRUE(result == c.target);
    }
}

TEST(ZstdPatch, NothingOverTheLimitIsMadeOrApplied) {
    std::string patch;
    EXPECT_FALSE(qor::CreatePatch(std::string(2000, 'a'), "b", 1000, &patch));
    EXPECT_FALSE(qor::CreatePatch("a", std::string(2000, 'b'), 1000, &patch));
    EXPECT_TRUE(patch.empty());
}

// A frame by hand: magic, a header with a two-byte content size (value - 256) and the given window
// descriptor, then one raw last block of `body`.
std::string HandFrame(unsigned declared, unsigned char windowDescriptor, const std::string& body) {
    std::string f = "\x28\xB5\x2F\xFD";
    f += static_cast<char>(0x40);  // two-byte content size, not single-segment, no checksum
    f += static_cast<char>(windowDescriptor);
    const unsigned fcs = declared - 256;
    f += static_cast<char>(fcs & 0xFF);
    f += static_cast<char>(fcs >> 8);
    const unsigned block = 1u | (static_cast<unsigned>(body.size()) << 3);  // last, raw
    f += static_cast<char>(block & 0xFF);
    f += static_cast<char>((block >> 8) & 0xFF);
    f += static_cast<char>((block >> 16) & 0xFF);
    return f + body;
}

// The same content as a frame that does not say its size (a streamed frame).
std::string FrameWithoutSize(const std::string& content) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(content.size()) + 64, '\0');
    ZSTD_outBuffer o = {&out[0], out.size(), 0};
    ZSTD_inBuffer i = {content.data(), content.size(), 0};
    ZSTD_compressStream2(c, &o, &i, ZSTD_e_end);
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

TEST(ZstdPatch, HostileAndDamagedPatchesAreRefusedWithTheirReason) {
    const std::string base = NoiseBytes(200000, 5);
    const std::string target = ChangedBytes(base, 6, 30);
    const std::string good = Patch(base, target);
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string skippable = "\x50\x2A\x4D\x18\x04";
    skippable += std::string("\0\0\0data", 7);
    struct Case {
        const char* name;
        std::string base, patch;
        size_t limit;
        qor::PatchFault fault;
    };
    const Case cases[] = {
        {"empty", base, "", kLimit, qor::PatchFault::kNotOneFrame},
        {"not a frame", base, "PK\x03\x04 an archive, not a patch", kLimit, qor::PatchFault::kNotOneFrame},
        {"cut short", base, good.substr(0, good.size() - 9), kLimit, qor::PatchFault::kNotOneFrame},
        {"bytes after the frame", base, good + "tail", kLimit, qor::PatchFault::kNotOneFrame},
        {"two frames", base, good + good, kLimit, qor::PatchFault::kNotOneFrame},
        {"a skippable frame", base, skippable, kLimit, qor::PatchFault::kNotOneFrame},
        {"one bit changed", base, flipped, kLimit, qor::PatchFault::kCorrupt},
        {"made against another base", NoiseBytes(200000, 7), good, kLimit, qor::PatchFault::kCorrupt},
        {"no content size", base, FrameWithoutSize(target), kLimit, qor::PatchFault::kNoContentSize},
        {"content over the limit", base, good, 100000, qor::PatchFault::kTooLarge},
        {"a patch larger than the limit", base, good, good.size() - 1, qor::PatchFault::kTooLarge},
        // 2^28: a window of 256 MiB for 300 bytes of content.
        {"a window over the limit", base, HandFrame(300, 18 << 3, std::string(300, 'w')), kLimit,
         qor::PatchFault::kTooLarge},
        // 2^31: a window past anything the library decodes is over the limit as well.
        {"a window of 2 GiB", base, HandFrame(300, 21 << 3, std::string(300, 'w')), kLimit,
         qor::PatchFault::kTooLarge},
        {"a frame that makes less than it declares", base, HandFrame(400, 0, std::string(300, 'w')), kLimit,
         qor::PatchFault::kCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = "stale";
        qor::PatchFault fault = qor::PatchFault::kNone;
        EXPECT_FALSE(qor::ApplyPatch(c.base, c.patch, c.limit, &result, &fault));
        EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(fault));
        EXPECT_TRUE(result.empty());
    }
    // The hand-made frame itself is sound when its window fits: the refusal above is the window's.
    std::string result;
    EXPECT_TRUE(qor::ApplyPatch(base, HandFrame(300, 0, std::string(300, 'w')), kLimit, &result));
    EXPECT_EQ(std::string(300, 'w'), result);
}

}  // namespace
}  // namespace qortest
