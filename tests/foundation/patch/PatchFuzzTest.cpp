// Mutated patches, and good patches against mutated bases: whatever a server sends, applying it
// ends (no fault, no hang), and what it makes is never more than the limit nor other than the size
// its frame declared.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zstd.h>

#include "foundation/patch/ZstdPatch.h"
#include "tests/support/MutationFuzz.h"
#include "tests/support/NoiseBytes.h"

namespace qortest {
namespace {

constexpr size_t kLimit = 1024 * 1024;

std::vector<unsigned char> Units(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}
std::string Text(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

TEST(PatchFuzz, MutatedPatchesAndBasesNeverMakeMoreThanTheFrameDeclares) {
    const uint64_t seed = EnvNumber("QOR_FUZZ_SEED", 0x9a7cu);
    const uint32_t iterations = static_cast<uint32_t>(EnvNumber("QOR_FUZZ_ITERATIONS", 3000));
    std::printf("patch fuzz: seed 0x%llx, %u iterations\n", static_cast<unsigned long long>(seed),
                iterations);
    CrashReport::Enter("patch", seed);

    // Bases and targets of the shapes releases have: random bytes changed in places, text with a
    // line added, a file emptied, a file with no earlier version.
    const std::string noise = NoiseBytes(60000, 1), text(30000, 'r');
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {noise, ChangedBytes(noise, 2, 20)},
        {text, text.substr(0, 15000) + "a new record\r\n" + text.substr(15000)},
        {noise, std::string()},
        {std::string(), "content without an earlier version"},
    };
    std::vector<std::vector<unsigned char>> corpus;
    for (const auto& p : pairs) {
        std::string patch;
        ASSERT_TRUE(qor::CreatePatch(p.first, p.second, kLimit, &patch));
        corpus.push_back(Units(patch));
    }
    // Bytes the frame format cares about: its magic, block and header bits, sizes near the limit.
    const std::vector<unsigned char> special = {0x28, 0xB5, 0x2F, 0xFD, 0x50, 0x2A, 0x4D, 0x18, 0x00,
                                                0x01, 0x02, 0x04, 0x07, 0x20, 0x40, 0x80, 0xC0, 0xFF};
    unsigned applied = 0;
    for (uint32_t i = 0; i < iterations; ++i) {
        Rng rng(seed, i);
        CrashReport::Step(i);
        const size_t pick = rng.Below(pairs.size());
        std::vector<unsigned char> patch = corpus[pick];
        std::vector<unsigned char> base = Units(pairs[pick].first);
        if (rng.OneIn(4) && !base.empty()) {
            base[rng.Below(base.size())] ^=
                static_cast<unsigned char>(1 + rng.Below(255));  // another release
        } else {
            Mutate(patch, corpus, special, rng);
        }
        std::string result = "stale";
        qor::PatchFault fault = qor::PatchFault::kNone;
        if (!qor::ApplyPatch(Text(base), Text(patch), kLimit, &result, &fault)) {
            EXPECT_TRUE(result.empty()) << "iteration " << i;
            EXPECT_NE(static_cast<int>(qor::PatchFault::kNone), static_cast<int>(fault)) << "iteration " << i;
            continue;
        }
        ++applied;
        EXPECT_LE(result.size(), kLimit) << "iteration " << i;
        EXPECT_EQ(ZSTD_getFrameContentSize(patch.data(), patch.size()), result.size()) << "iteration " << i;
        EXPECT_EQ(qor::PatchFault::kNone, fault) << "iteration " << i;
    }
    std::printf("patch fuzz: %u mutated inputs applied\n", applied);
}

}  // namespace
}  // namespace qortest
