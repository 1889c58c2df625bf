/*
 * Covers signing and verifying bytes with release keys, and the text forms those keys are stored
 * in. Each test makes its own key pairs, so expectations rest on relations between values, such as
 * a round trip or a refusal, and on fixed lengths and headers, not on known keys. The parsers are
 * held to one exact spelling: most tests take a good text and spoil it in one way at a time.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ReleaseKey.h"

namespace qortest {

namespace {

TEST(ReleaseKey, SignaturesVerifyOnlyWithTheirKeyAndOverTheExactBytes) {
    qor::SecretKey a, b;
    ASSERT_TRUE(qor::GenerateKeyPair(&a));
    ASSERT_TRUE(qor::GenerateKeyPair(&b));
    EXPECT_FALSE(a.Public() == b.Public());
    qor::Signature sig{};
    ASSERT_TRUE(qor::SignBytes(a, "release 1\n", &sig));
    EXPECT_TRUE(qor::VerifyBytes(a.Public(), "release 1\n", sig));
    EXPECT_FALSE(qor::VerifyBytes(b.Public(), "release 1\n", sig));
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 2\n", sig));
    // The line end is part of what was signed, so dropping it alone must break the signature.
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 1", sig));
    qor::Signature flipped = sig;
    flipped[10] ^= 1;
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 1\n", flipped));
    // A default-made SecretKey holds no key, and signing with it has to fail instead of giving a
    // signature.
    qor::SecretKey none;
    EXPECT_FALSE(qor::SignBytes(none, "x", &sig));
}

TEST(ReleaseKey, PublicKeyTextIsOneCanonicalBase64Line) {
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    const std::string text = qor::PublicKeyText(key.Public());
    // 32 key bytes are ten groups of three and two bytes over: 40 characters, then three more and
    // one '='.
    ASSERT_EQ(text.size(), 44u);
    qor::PublicKey parsed;
    ASSERT_TRUE(qor::ParsePublicKeyText(text, &parsed));
    EXPECT_TRUE(parsed == key.Public());

    // The last character before the padding carries two unused bits: set, the text is not canonical.
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string loose = text;
    // Index 42 is the last character before the '='. Its value is a multiple of 4 in canonical
    // text, so flipping the lowest bit sets an unused one: 'E' (4) becomes 'F' (5). A lenient
    // decoder would return the same 32 bytes, giving one key two spellings.
    loose[42] = kAlphabet[kAlphabet.find(loose[42]) ^ 1];
    // Replacing the '=' by 'A' keeps the length at 44 but encodes 33 bytes, one too many for a
    // key.
    const std::string cases[] = {loose,       text.substr(0, 43),       text + "=",           " " + text,
                                 text + "\n", text.substr(0, 43) + "A", std::string(44, '*'), std::string()};
    for (const std::string& bad : cases) EXPECT_FALSE(qor::ParsePublicKeyText(bad, &parsed)) << bad;
}

TEST(ReleaseKey, KeyListsTakeSeveralKeysAndRefuseAnyBadOne) {
    qor::SecretKey a, b;
    ASSERT_TRUE(qor::GenerateKeyPair(&a));
    ASSERT_TRUE(qor::GenerateKeyPair(&b));
    const std::string ka = qor::PublicKeyText(a.Public()), kb = qor::PublicKeyText(b.Public());
    struct Case {
        std::string text;
        size_t keys;  // 0: refused
    };
    // Blanks around a key and empty entries are skipped, but at least one key must remain, so ";"
    // is refused. With a comma the whole text is a single entry of 89 characters, which is no key.
    const Case cases[] = {
        {ka, 1},
        {ka + ";" + kb, 2},
        {" " + ka + " ;\t" + kb + " ", 2},
        {ka + ";;" + kb + ";", 2},
        {"", 0},
        {";", 0},
        {" ; ", 0},
        {ka + ";" + kb.substr(1), 0},
        {ka + "," + kb, 0},
        {"not a key", 0},
    };
    for (const Case& c : cases) {
        std::vector<qor::PublicKey> keys;
        std::string bad;
        EXPECT_EQ(qor::ParsePublicKeyList(c.text, &keys, &bad), c.keys != 0) << c.text;
        // A refused list leaves no keys behind, even where its first entry was good.
        EXPECT_EQ(keys.size(), c.keys) << c.text;
    }
    std::vector<qor::PublicKey> keys;
    // The keys come out in the order of the text, here b before a.
    ASSERT_TRUE(qor::ParsePublicKeyList(kb + ";" + ka, &keys));
    EXPECT_TRUE(keys[0] == b.Public());
    EXPECT_TRUE(keys[1] == a.Public());
}

TEST(ReleaseKey, SecretKeyTextRoundTripsAndADamagedKeyIsRefused) {
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    std::string text;
    ASSERT_TRUE(qor::SecretKeyText(key, &text));
    ASSERT_EQ(text.compare(0, 31, "qor-release-secret-key ed25519\n"), 0);
    ASSERT_EQ(text.back(), '\n');

    qor::SecretKey loaded;
    ASSERT_TRUE(qor::ParseSecretKeyText(text, &loaded));
    EXPECT_TRUE(loaded.Public() == key.Public());
    qor::Signature sig{};
    ASSERT_TRUE(qor::SignBytes(loaded, "x", &sig));
    EXPECT_TRUE(qor::VerifyBytes(key.Public(), "x", sig));

    std::string crlf = text;
    // Only the final line end becomes CR LF; the header keeps its bare LF.
    crlf.insert(crlf.size() - 1, "\r");
    qor::SecretKey fromCrlf;
    EXPECT_TRUE(qor::ParseSecretKeyText(crlf, &fromCrlf));

    // A changed character in the public half (the seed no longer gives it), a changed header, a cut key.
    std::string damaged = text;
    // The header takes 31 characters, so this is character 80 after it. The choice between 'A' and
    // 'B' guarantees a real change whatever the random key put there.
    damaged[31 + 80] = damaged[31 + 80] == 'A' ? 'B' : 'A';
    std::string header = text;
    header[0] = 'Q';
    // Taking off five characters removes the line end and four of the key; the line end is then
    // put back, so only the key is short.
    const std::string cases[] = {damaged, header, text.substr(0, text.size() - 5) + "\n", "",
                                 text + "more\n"};
    for (const std::string& bad : cases) {
        qor::SecretKey refused;
        EXPECT_FALSE(qor::ParseSecretKeyText(bad, &refused));
        EXPECT_FALSE(refused.Valid());
    }
    qor::SecureWipe(&text);
    EXPECT_TRUE(text.empty());
}

}  // namespace

}  // namespace qortest
