// Mutated manifests against the parser and the signature check: signed as mutated, so the parser
// meets them, and mutated after signing, so only the signature stands between them and the client.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "tests/support/MutationFuzz.h"

namespace qortest {

namespace {

// Builds a manifest of `files` entries under rules/, with an index for each third entry and one
// more at the end. Seed(5) gives rules/1000 to rules/1004 and the indexes of sub0, sub3 and
// indexnetguard.dat. The channel and times must fit the expectation in the test below, or the
// unmutated seeds would be refused too.
qor::ChannelManifest Seed(int files) {
    qor::ChannelManifest m;
    m.channel = "netguard";
    m.sequence = 1798160400;
    m.published = 1798160400;
    m.expires = m.published + 30 * 86400;
    qor::ManifestItem item;
    for (int i = 0; i < files; ++i) {
        // The item lives outside the loop, so its digest builds up from entry to entry. The modulo
        // keeps the index inside the 32 bytes: entry 32 overwrites byte 0.
        item.sha256[i % 32] = static_cast<uint8_t>(i);
        item.size = static_cast<uint64_t>(i) * 977;
        m.files["rules/" + std::to_string(1000 + i)] = item;
        if (i % 3 == 0) m.indexes["sub" + std::to_string(i) + "/index.dat"] = item;
    }
    // Added outside the loop, so even Seed(0) has an index.
    m.indexes["indexnetguard.dat"] = item;
    return m;
}

std::vector<unsigned char> Units(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}
std::string Text(const std::vector<unsigned char>& units) { return std::string(units.begin(), units.end()); }

TEST(ManifestFuzz, MutatedManifestsAreRefusedOrReadBackTheSame) {
    const uint64_t seed = EnvNumber("QOR_FUZZ_SEED", 0x5157u);
    const uint32_t iterations = static_cast<uint32_t>(EnvNumber("QOR_FUZZ_ITERATIONS", 3000));
    std::printf("manifest fuzz: seed 0x%llx, %u iterations\n", static_cast<unsigned long long>(seed),
                iterations);
    CrashReport::Enter("manifest", seed);
    // A new pair in each run: the same seed repeats the random choices, but not the key or
    // signature bytes.
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    qor::ManifestExpectation expect;
    expect.keys = {key.Public()};
    expect.channel = "netguard";
    // One minute after publication, well inside the 30 days before the seeds expire.
    expect.now = 1798160400 + 60;

    std::vector<std::vector<unsigned char>> corpus;
    std::vector<std::string> signedFiles;
    for (int files : {0, 1, 5, 40}) {
        std::string bytes;
        ASSERT_TRUE(qor::WriteSignedManifest(Seed(files), key, &bytes));
        signedFiles.push_back(bytes);
        // Holds the unsigned body at the same position as its signed file, so one `pick` serves
        // both branches and the last check can compare the two.
        corpus.push_back(Units(qor::ManifestBody(Seed(files))));
    }
    const std::vector<unsigned char> special = {'\n', '\r', ' ', '/', '.',  '0',  '9',  'a',  'f',
                                                'Z',  'T',  ':', '-', 0x00, 0x7F, 0xC3, 0x80, 0xFF};
    unsigned accepted = 0;
    for (uint32_t i = 0; i < iterations; ++i) {
        // Built anew from seed and iteration number, so an iteration's choices do not hang on how
        // many numbers earlier ones drew.
        Rng rng(seed, i);
        CrashReport::Step(i);
        const size_t pick = rng.Below(corpus.size());
        if (rng.OneIn(2)) {
            // Signed as mutated: whatever the parser takes reads back as the same manifest.
            std::vector<unsigned char> body = corpus[pick];
            Mutate(body, corpus, special, rng);
            qor::Signature sig{};
            ASSERT_TRUE(qor::SignBytes(key, Text(body), &sig));
            // The signature line is put together by hand because WriteSignedManifest takes a
            // manifest, and a mutated body may not be one.
            const std::string bytes = Text(body) + "signature ed25519 " + qor::PublicKeyText(key.Public()) +
                                      " " + qor::SignatureText(sig) + "\n";
            qor::SignedManifest out;
            // A refusal is a good outcome here; only accepted texts have more to prove.
            if (qor::CheckSignedManifest(bytes, expect, &out, nullptr) != qor::ManifestVerdict::kAccepted)
                continue;
            ++accepted;
            std::string again;
            ASSERT_TRUE(qor::WriteSignedManifest(out.manifest, key, &again));
            qor::SignedManifest reread;
            ASSERT_EQ(qor::CheckSignedManifest(again, expect, &reread, nullptr),
                      qor::ManifestVerdict::kAccepted)
                << "iteration " << i;
            // Both sides come from ManifestBody, so the mutated text itself need not be in the
            // form the writer gives, but its meaning must survive the round trip.
            EXPECT_EQ(qor::ManifestBody(reread.manifest), qor::ManifestBody(out.manifest))
                << "iteration " << i;
        } else {
            // Mutated after signing: accepted only when the signed text itself is untouched.
            std::vector<unsigned char> file = Units(signedFiles[pick]);
            Mutate(file, corpus, special, rng);
            qor::SignedManifest out;
            if (qor::CheckSignedManifest(Text(file), expect, &out, nullptr) !=
                qor::ManifestVerdict::kAccepted)
                continue;
            EXPECT_EQ(out.body, Text(corpus[pick])) << "iteration " << i;
        }
    }
    // Counts the signed-as-mutated branch only; the other branch never raises it.
    std::printf("manifest fuzz: %u mutated texts accepted and read back\n", accepted);
}

}  // namespace

}  // namespace qortest
