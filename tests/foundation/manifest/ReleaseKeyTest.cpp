/*
 * Checks the hashing, key and signature functions that signed manifests rest on. Digests are
 * compared with fixed values first, then across the one-shot, file and stream ways of computing
 * them. The key tests generate their own pairs, so they share no state and cannot expect fixed key
 * text. Refusals are mostly tested by taking a valid text and changing one thing, so that a
 * failure points at a single rule.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ReleaseKey.h"
#include "foundation/manifest/Sha256.h"

namespace qortest {

namespace {

std::string Sha256HexOf(const std::string& bytes) { return qor::Sha256Hex(qor::Sha256OfBytes(bytes)); }

TEST(Sha256, KnownDigestsOfBytesAndFilesAgree) {
    // These two fixed values anchor the hash itself; the later checks only show that its different
    // entry points agree.
    EXPECT_EQ(Sha256HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // A file longer than one read chunk, streamed, gives the digest of its bytes and its size.
    std::string big(200000, '\0');
    // The i * 7 part alone repeats every 256 bytes. The slow i / 251 part shifts it (byte 0 is 0,
    // byte 256 is 1), so chunks read twice or in the wrong order would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    const std::wstring path = L"sha256_probe.bin";
    // CREATE_ALWAYS replaces a file left by an earlier run. Share mode 0 means the handle must be
    // closed before Sha256OfFile can open the path.
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(f, big.data(), static_cast<DWORD>(big.size()), &put, nullptr));
    ::CloseHandle(f);
    qor::Sha256Digest digest{};
    uint64_t size = 0;
    ASSERT_TRUE(qor::Sha256OfFile(path, &digest, &size));
    EXPECT_EQ(qor::Sha256Hex(digest), Sha256HexOf(big));
    EXPECT_EQ(size, big.size());

    // 1000 is not a multiple of the 64-byte SHA-256 block: 15 blocks take 960 bytes, and the
    // second Update has to carry on from the 40 left over.
    qor::Sha256Stream stream;
    stream.Update(big.data(), 1000);
    stream.Update(big.data() + 1000, big.size() - 1000);
    EXPECT_EQ(stream.Final(), digest);
    ::DeleteFileW(path.c_str());
    EXPECT_FALSE(qor::Sha256OfFile(path, &digest, &size));
}

TEST(Sha256, HexTextIsExactlySixtyFourLowerCaseDigits) {
    const std::string good = Sha256HexOf("abc");
    qor::Sha256Digest digest{};
    EXPECT_TRUE(qor::ParseSha256Hex(good, &digest));
    EXPECT_EQ(qor::Sha256Hex(digest), good);
    std::string upper = good;
    // The digest of "abc" starts with 'b', so this is the same value and only the case is wrong.
    upper[0] = 'B';
    for (const std::string& bad : {upper, good.substr(1), good + "0", std::string(64, 'g'), std::string()})
        EXPECT_FALSE(qor::ParseSha256Hex(bad, &digest)) << bad;
}

TEST(ReleaseKey, SignaturesVerifyOnlyWithTheirKeyAndOverTheExactBytes) {
    qor::SecretKey a, b;
    ASSERT_TRUE(qor::GenerateKeyPair(&a));
    ASSERT_TRUE(qor::GenerateKeyPair(&b));
    // If the pairs were equal, checking a's signature against b's key below would show nothing.
    EXPECT_FALSE(a.Public() == b.Public());
    qor::Signature sig{};
    ASSERT_TRUE(qor::SignBytes(a, "release 1\n", &sig));
    EXPECT_TRUE(qor::VerifyBytes(a.Public(), "release 1\n", sig));
    EXPECT_FALSE(qor::VerifyBytes(b.Public(), "release 1\n", sig));
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 2\n", sig));
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 1", sig));
    qor::Signature flipped = sig;
    flipped[10] ^= 1;
    EXPECT_FALSE(qor::VerifyBytes(a.Public(), "release 1\n", flipped));
    // A default SecretKey holds no key, and signing with it must fail.
    qor::SecretKey none;
    EXPECT_FALSE(qor::SignBytes(none, "x", &sig));
}

TEST(ReleaseKey, PublicKeyTextIsOneCanonicalBase64Line) {
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    const std::string text = qor::PublicKeyText(key.Public());
    // 32 key bytes in base64 make 44 characters, the last one a '=' of padding.
    ASSERT_EQ(text.size(), 44u);
    qor::PublicKey parsed;
    ASSERT_TRUE(qor::ParsePublicKeyText(text, &parsed));
    EXPECT_TRUE(parsed == key.Public());

    // The last character before the padding carries two unused bits: set, the text is not canonical.
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string loose = text;
    // 43 characters carry 258 bits for a 256-bit key, so the last one has two low bits that must
    // be zero. The XOR sets the lowest, turning 'A' into 'B' or 'E' into 'F'; a lenient decoder
    // would still read the same key.
    loose[42] = kAlphabet[kAlphabet.find(loose[42]) ^ 1];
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
        // Also the size expected of the list afterwards, so a refused text must leave no keys
        // behind, even when its first key was good.
        size_t keys;  // 0: refused
    };
    // Blanks around a key and empty items between semicolons are skipped, but a list that ends up
    // with no key is refused. Only the semicolon separates.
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
        EXPECT_EQ(keys.size(), c.keys) << c.text;
    }
    // Order is kept as written: kb comes first here, so it must be keys[0].
    std::vector<qor::PublicKey> keys;
    ASSERT_TRUE(qor::ParsePublicKeyList(kb + ";" + ka, &keys));
    EXPECT_TRUE(keys[0] == b.Public());
    EXPECT_TRUE(keys[1] == a.Public());
}

TEST(ReleaseKey, SecretKeyTextRoundTripsAndADamagedKeyIsRefused) {
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    std::string text;
    ASSERT_TRUE(qor::SecretKeyText(key, &text));
    // 31 is the length of the header line with its newline; the damage below uses the same offset
    // to get past it.
    ASSERT_EQ(text.compare(0, 31, "qor-release-secret-key ed25519\n"), 0);
    ASSERT_EQ(text.back(), '\n');

    qor::SecretKey loaded;
    ASSERT_TRUE(qor::ParseSecretKeyText(text, &loaded));
    EXPECT_TRUE(loaded.Public() == key.Public());
    qor::Signature sig{};
    ASSERT_TRUE(qor::SignBytes(loaded, "x", &sig));
    EXPECT_TRUE(qor::VerifyBytes(key.Public(), "x", sig));

    std::string crlf = text;
    // Goes in before the final newline, so the key line ends in CRLF while the header line keeps
    // its bare LF.
    crlf.insert(crlf.size() - 1, "\r");
    qor::SecretKey fromCrlf;
    EXPECT_TRUE(qor::ParseSecretKeyText(crlf, &fromCrlf));

    // A changed character in the public half (the seed no longer gives it), a changed header, a cut key.
    std::string damaged = text;
    // Picks a letter that differs from the one there, since writing a fixed 'A' would sometimes
    // change nothing.
    damaged[31 + 80] = damaged[31 + 80] == 'A' ? 'B' : 'A';
    std::string header = text;
    header[0] = 'Q';
    // The cut case drops the newline and four characters, then puts the newline back, so only the
    // key's length is wrong.
    const std::string cases[] = {damaged, header, text.substr(0, text.size() - 5) + "\n", "",
                                 text + "more\n"};
    for (const std::string& bad : cases) {
        // A fresh object for each case, so Valid() tells of this refusal alone.
        qor::SecretKey refused;
        EXPECT_FALSE(qor::ParseSecretKeyText(bad, &refused));
        EXPECT_FALSE(refused.Valid());
    }
    qor::SecureWipe(&text);
    EXPECT_TRUE(text.empty());
}

}  // namespace

}  // namespace qortest
