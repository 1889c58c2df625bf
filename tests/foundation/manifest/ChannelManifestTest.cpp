/*
 * Runs signed channel manifests, their UTC times and the stored last sequence through writing,
 * reading and refusal. The manifest tests turn Sample() into text, sign it with key pairs made
 * anew for each test and pass it to CheckSignedManifest with an Expect() that a case may alter, so
 * a verdict can be traced to one change. Tables of named cases carry the inputs and the expected
 * results. The manifest tests work in memory, while the sequence tests write probe files in the
 * current folder and delete them at the end, so two runs sharing that folder would disturb each
 * other.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/SequenceFile.h"
#include "tests/support/FileBytes.h"

namespace qortest {

namespace {

// A well-formed digest of 64 lower-case hex digits. As it is one letter repeated, a test can drop
// a digit or use the capital letter and break just that one rule.
const std::string kHexA(64, 'a');
const std::string kHexB = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A bad digest is reported with EXPECT_TRUE because the ASSERT macros return without a value and
// so do not compile in a function that returns one.
qor::ManifestItem Item(const std::string& hex, uint64_t size) {
    qor::ManifestItem item;
    EXPECT_TRUE(qor::ParseSha256Hex(hex, &item.sha256));
    item.size = size;
    return item;
}

// The rules/ file is added first, yet the expected text lists _root/ first, since '_' (0x5F) sorts
// before 'r' (0x72). Output follows path order, not insertion order. A change to these values must
// be carried into the literal texts that the tests search for and replace.
qor::ChannelManifest Sample() {
    qor::ChannelManifest m;
    m.channel = "netguard";
    m.sequence = 1798160400;
    m.published = 1798160400;             // 2026-12-25T01:00:00Z
    m.expires = 1798160400 + 30 * 86400;  // 2027-01-24T01:00:00Z
    m.indexes["indexnetguard.dat"] = Item(kHexA, 120);
    m.indexes["rules/index.dat"] = Item(kHexB, 300);
    m.files["rules/0123456789abcdef0123456789abcdef"] = Item(kHexB, 0);
    // The path holds blanks, which the line format allows because the path is its last field and
    // runs to the line end.
    m.files["_root/my folder/x y.dll"] = Item(kHexA, 10240);
    return m;
}

// Supplies two fresh key pairs per test. key_ is the one Expect() pins; other_ is a stranger
// unless a case adds it to the pinned keys.
class Manifest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on with keys that
    // were not generated.
    void SetUp() override {
        ASSERT_TRUE(qor::GenerateKeyPair(&key_));
        ASSERT_TRUE(qor::GenerateKeyPair(&other_));
    }
    // Any body, signed as it is: lets the parser meet malformed text behind a valid signature.
    std::string SignRaw(const std::string& body, const qor::SecretKey& key) {
        // The signature covers the body alone. The line appended below is outside the signed
        // bytes, which is why further lines can be added later without spoiling earlier ones.
        qor::Signature sig{};
        EXPECT_TRUE(qor::SignBytes(key, body, &sig));
        return body + "signature ed25519 " + qor::PublicKeyText(key.Public()) + " " +
               qor::SignatureText(sig) + "\n";
    }
    // Describes a client that accepts Sample(): one pinned key, the same channel and a clock 60
    // seconds after publishing, well before expiry. No last sequence is set, so rollback plays no
    // part until a case sets one, and the threshold keeps its default.
    qor::ManifestExpectation Expect() const {
        qor::ManifestExpectation e;
        e.keys = {key_.Public()};
        e.channel = "netguard";
        e.now = Sample().published + 60;
        return e;
    }
    qor::SecretKey key_, other_;
};

TEST_F(Manifest, WrittenTextHasTheDocumentedFormAndParsesBackWhole) {
    const std::string body = qor::ManifestBody(Sample());
    // Compared as one literal so that field order, single blanks, LF line ends and the sorting of
    // items are all fixed. Signatures cover these exact bytes, so a change of layout changes what
    // has to be signed.
    EXPECT_EQ(body,
              "qor-manifest 1\n"
              "channel netguard\n"
              "sequence 1798160400\n"
              "published 2026-12-25T01:00:00Z\n"
              "expires 2027-01-24T01:00:00Z\n"
              "index " +
                  kHexA +
                  " 120 indexnetguard.dat\n"
                  "index " +
                  kHexB +
                  " 300 rules/index.dat\n"
                  "file " +
                  kHexA +
                  " 10240 _root/my folder/x y.dll\n"
                  "file " +
                  kHexB +
                  " 0 rules/0123456789abcdef0123456789abcdef\n"
                  "end\n");

    std::string bytes;
    ASSERT_TRUE(qor::WriteSignedManifest(Sample(), key_, &bytes));
    // Only the leading body.size() bytes are compared; what follows them is the signature line.
    ASSERT_EQ(bytes.compare(0, body.size(), body), 0);
    qor::SignedManifest parsed;
    std::string error;
    // The parser gets no pinned keys, channel or clock, so success here does not mean the manifest
    // would be accepted. That decision belongs to CheckSignedManifest.
    ASSERT_TRUE(qor::ParseSignedManifest(bytes, &parsed, &error)) << error;
    EXPECT_EQ(parsed.body, body);
    EXPECT_TRUE(parsed.signer == key_.Public());
    EXPECT_EQ(parsed.manifest.channel, "netguard");
    EXPECT_EQ(parsed.manifest.sequence, 1798160400u);
    EXPECT_EQ(parsed.manifest.expires, Sample().expires);
    EXPECT_EQ(parsed.manifest.indexes, Sample().indexes);
    EXPECT_EQ(parsed.manifest.files, Sample().files);
    EXPECT_EQ(qor::ManifestFileName(L"netguard"), L"indexnetguard.sig");
}

// Each verdict is reached by changing either the bytes or the expectation, including the values on
// both sides of the expiry and sequence limits.
TEST_F(Manifest, VerdictsForKeysChannelExpiryAndSequence) {
    std::string good;
    ASSERT_TRUE(qor::WriteSignedManifest(Sample(), key_, &good));
    std::string byOther;
    ASSERT_TRUE(qor::WriteSignedManifest(Sample(), other_, &byOther));
    std::string oneByte = good;
    // "sequence " is 9 characters long, so this hits the first digit and turns 1798160400 into
    // 2798160400 under the old signature.
    oneByte[good.find("sequence 1") + 9] = '2';
    std::string signatureByte = good;
    // The fifth character from the end lies in the signature text, ahead of the line end. Choosing
    // B when it is already A, and A otherwise, guarantees a real change whatever the random key
    // produced.
    signatureByte[signatureByte.size() - 5] = signatureByte[signatureByte.size() - 5] == 'A' ? 'B' : 'A';

    using V = qor::ManifestVerdict;
    const int64_t expires = Sample().expires;
    // bytes points at one of the strings built above, which must outlive the table; change is
    // applied to a fresh expectation.
    struct Case {
        const char* name;
        const std::string* bytes;
        std::function<void(qor::ManifestExpectation&)> change;
        V verdict;
    };
    // The limits are exact. A manifest is good at expires - 1 and expired at expires itself. With
    // 1798160400 accepted before, the same number passes again, so a client can fetch an unchanged
    // manifest twice; with 1798160401 accepted before it is a rollback. When both channel and
    // expiry are wrong, the channel is reported.
    const Case cases[] = {
        {"as published", &good, [](qor::ManifestExpectation&) {}, V::kAccepted},
        {"one byte of the text changed", &oneByte, [](qor::ManifestExpectation&) {}, V::kUnsigned},
        {"one byte of the signature changed", &signatureByte, [](qor::ManifestExpectation&) {}, V::kUnsigned},
        {"signed by another key", &byOther, [](qor::ManifestExpectation&) {}, V::kUnsigned},
        {"signed by the second of two keys", &byOther,
         [&](qor::ManifestExpectation& e) {
             // The signing key stands second, so a check that looked at the first pinned key alone
             // would fail this case.
             e.keys = {key_.Public(), other_.Public()};
         },
         V::kAccepted},
        {"no key at all", &good, [](qor::ManifestExpectation& e) { e.keys.clear(); }, V::kUnsigned},
        {"another channel", &good, [](qor::ManifestExpectation& e) { e.channel = "shred"; },
         V::kWrongChannel},
        {"a longer channel name", &good, [](qor::ManifestExpectation& e) { e.channel = "netguard2"; },
         V::kWrongChannel},
        {"the channel in other ASCII case", &good,
         [](qor::ManifestExpectation& e) { e.channel = "NetGuard"; }, V::kAccepted},
        {"one second before expiry", &good, [&](qor::ManifestExpectation& e) { e.now = expires - 1; },
         V::kAccepted},
        {"at its expiry", &good, [&](qor::ManifestExpectation& e) { e.now = expires; }, V::kExpired},
        {"long expired", &good, [&](qor::ManifestExpectation& e) { e.now = expires + 86400 * 400; },
         V::kExpired},
        {"the same sequence again", &good,
         [](qor::ManifestExpectation& e) { e.hasLastSequence = true, e.lastSequence = 1798160400; },
         V::kAccepted},
        {"a newer one accepted before", &good,
         [](qor::ManifestExpectation& e) { e.hasLastSequence = true, e.lastSequence = 1798160401; },
         V::kRollback},
        {"expired and another channel: the channel is named", &good,
         [&](qor::ManifestExpectation& e) { e.channel = "shred", e.now = expires; }, V::kWrongChannel},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one case's change does not leak into the next.
        qor::ManifestExpectation e = Expect();
        c.change(e);
        qor::SignedManifest out;
        std::string why;
        EXPECT_EQ(qor::CheckSignedManifest(*c.bytes, e, &out, &why), c.verdict) << c.name << ": " << why;
        // A refusal has to explain itself in why. Nothing is required of the text after an
        // acceptance.
        if (c.verdict != V::kAccepted) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    // What was accepted names the pinned key that verified it.
    qor::ManifestExpectation two = Expect();
    two.keys = {key_.Public(), other_.Public()};
    qor::SignedManifest out;
    // The reason may be left out by passing null.
    ASSERT_EQ(qor::CheckSignedManifest(byOther, two, &out, nullptr), V::kAccepted);
    EXPECT_TRUE(out.signer == other_.Public());
    EXPECT_EQ(out.manifest.files.size(), 2u);
}

// Signs each broken body with the pinned key, so the signature cannot be what gets it refused.
TEST_F(Manifest, MalformedTextIsRefusedEvenBehindAValidSignature) {
    const std::string body = qor::ManifestBody(Sample());
    // Changes the first match only: "channel" is the field name on the second line, not a later
    // occurrence. If Sample() changes and the text is no longer there, the expectation names it
    // before std::string::replace throws on npos.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = body;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // Must equal the line that ManifestBody writes for this item, line end included. A replacement
    // passed to withFile therefore brings its own "\n", unless its lack is the point.
    const std::string fileLine = "file " + kHexA + " 10240 _root/my folder/x y.dll\n";
    auto withFile = [&](const std::string& line) { return replace(fileLine, line); };
    // One digit short of a digest, 63 instead of 64.
    const std::string hex63 = kHexA.substr(1);
    std::string crlf;
    for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    struct Case {
        const char* name;
        std::string body;
    };
    // Apart from the few whole-body cases, each entry breaks one spot of a good body. The sequence
    // limit is measured from the published time: 366 days are 31622400 seconds, so 1829782801 is
    // one second too far. 18446744073709551615 still fits 64 bits and 18446744073709551616 does
    // not, yet both are refused. The duplicate path arises by replacing the _root/ line with a
    // copy of the rules/ line.
    const Case cases[] = {
        {"CR LF line ends", crlf},
        {"a byte order mark", "\xEF\xBB\xBF" + body},
        {"another format version", replace("qor-manifest 1", "qor-manifest 3")},
        {"a sequence more than 366 days ahead of publishing",
         replace("sequence 1798160400", "sequence " + std::to_string(1798160400ull + 366 * 86400 + 1))},
        {"the largest sequence", replace("sequence 1798160400", "sequence 18446744073709551615")},
        {"a blank line", replace("channel", "\nchannel")},
        {"fields out of order",
         replace("channel netguard\nsequence 1798160400\n", "sequence 1798160400\nchannel netguard\n")},
        {"an empty channel", replace("channel netguard", "channel ")},
        {"a blank in the channel", replace("channel netguard", "channel net guard")},
        {"two blanks after a field name", replace("channel netguard", "channel  netguard")},
        {"a slash in the channel", replace("channel netguard", "channel net/guard")},
        {"a sequence with a leading zero", replace("sequence 1798160400", "sequence 01798160400")},
        {"a negative sequence", replace("sequence 1798160400", "sequence -1")},
        {"a sequence past 64 bits", replace("sequence 1798160400", "sequence 18446744073709551616")},
        {"an empty sequence", replace("sequence 1798160400", "sequence ")},
        {"the 30th of February", replace("2026-12-25T01", "2026-02-30T01")},
        {"month 13", replace("2026-12-25T01", "2026-13-25T01")},
        {"hour 24", replace("2026-12-25T01:00:00Z", "2026-12-25T24:00:00Z")},
        {"before 1970", replace("2026-12-25T01:00:00Z", "1969-12-31T23:59:59Z")},
        {"a time without Z", replace("2026-12-25T01:00:00Z", "2026-12-25T01:00:00")},
        {"a time with an offset", replace("2026-12-25T01:00:00Z", "2026-12-25T01:00:00+08")},
        {"a lower-case z", replace("2026-12-25T01:00:00Z", "2026-12-25T01:00:00z")},
        {"expiring when published", replace("2027-01-24T01:00:00Z", "2026-12-25T01:00:00Z")},
        {"an upper-case digest", withFile("file " + std::string(64, 'A') + " 1 a\n")},
        {"a short digest", withFile("file " + hex63 + " 1 a\n")},
        {"a size with a leading zero", withFile("file " + kHexA + " 01 a\n")},
        {"a size past 64 bits", withFile("file " + kHexA + " 99999999999999999999 a\n")},
        {"no path", withFile("file " + kHexA + " 1\n")},
        {"an empty path", withFile("file " + kHexA + " 1 \n")},
        {"a path going up", withFile("file " + kHexA + " 1 rules/../../x\n")},
        {"a path with a dot part", withFile("file " + kHexA + " 1 ./x\n")},
        {"an absolute path", withFile("file " + kHexA + " 1 /x\n")},
        {"a backslash", withFile("file " + kHexA + " 1 rules\\x\n")},
        {"an empty part", withFile("file " + kHexA + " 1 rules//x\n")},
        {"a trailing slash", withFile("file " + kHexA + " 1 rules/\n")},
        {"a trailing blank", withFile("file " + kHexA + " 1 x \n")},
        {"a control character", withFile("file " + kHexA + " 1 x\ty\n")},
        {"a path that is not UTF-8", withFile("file " + kHexA + " 1 \xC3\x28\n")},
        {"a path listed twice", withFile("file " + kHexB + " 0 rules/0123456789abcdef0123456789abcdef\n")},
        {"an unknown line", withFile("blob " + kHexA + " 1 a\n")},
        {"an item before the fields",
         replace("qor-manifest 1\n", "qor-manifest 1\nindex " + kHexA + " 1 a\n")},
        {"no end line", body.substr(0, body.size() - 4)},
        {"an end line that is not last", body + "file " + kHexA + " 1 z\nend\n" + "junk\n"},
        {"no line end after end", body.substr(0, body.size() - 1)},
        {"only the first line", "qor-manifest 1\nend\n"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        qor::SignedManifest out;
        std::string why;
        // Malformed text shares the verdict of a bad signature, so a caller can tell the two apart
        // only by the reason text.
        EXPECT_EQ(qor::CheckSignedManifest(SignRaw(c.body, key_), Expect(), &out, &why),
                  qor::ManifestVerdict::kUnsigned)
            << c.name;
        // The parser alone must refuse it too, which shows that the refusal does not depend on the
        // expectation.
        EXPECT_FALSE(qor::ParseSignedManifest(SignRaw(c.body, key_), &out, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    // The correct body passes the same way, so each case above fails for its own reason.
    qor::SignedManifest out;
    EXPECT_EQ(qor::CheckSignedManifest(SignRaw(body, key_), Expect(), &out, nullptr),
              qor::ManifestVerdict::kAccepted);
}

// k of n: only distinct pinned keys count, however many lines one of them signed; format 1 holds
// exactly one signature, format 2 up to the limit.
TEST_F(Manifest, AThresholdCountsDistinctPinnedKeysThatSigned) {
    // The fixture has two keys; the three-key cases need one more.
    qor::SecretKey third;
    ASSERT_TRUE(qor::GenerateKeyPair(&third));
    qor::ChannelManifest m = Sample();
    // Format 2 must be set before signing, because the number is part of the signed first line.
    // Sample() by itself is written as format 1.
    m.format = qor::kSeveralSignaturesFormat;
    // A manifest of format 2 signed by `keys` in order, each adding its line to the same text.
    auto signedBy = [&](std::vector<const qor::SecretKey*> keys) {
        // The first key writes the manifest and each further key appends a line, so keys must not
        // be empty. The text is parsed again every round because it has grown.
        std::string bytes;
        EXPECT_TRUE(qor::WriteSignedManifest(m, *keys[0], &bytes));
        for (size_t i = 1; i < keys.size(); ++i) {
            qor::SignedManifest parsed;
            EXPECT_TRUE(qor::ParseSignedManifest(bytes, &parsed, nullptr));
            // bytes is both input and output here, so AddManifestSignature has to cope with the
            // two being the same string. In the case above the limit, the last parse still sees
            // the permitted number of lines and the excess line is added after it.
            EXPECT_TRUE(qor::AddManifestSignature(bytes, parsed, *keys[i], &bytes));
        }
        return bytes;
    };
    const std::string body = qor::ManifestBody(m);
    EXPECT_EQ(body.substr(0, 15), "qor-manifest 2\n");
    // A line naming one key while the signature is another's counts for the key that made it.
    std::string misnamed = signedBy({&key_});
    // 44 is the length of a public key's text. Both keys have that length, so only the name is
    // swapped and the signature after it stays in place.
    misnamed.replace(misnamed.find(qor::PublicKeyText(key_.Public())), 44,
                     qor::PublicKeyText(other_.Public()));
    std::string singleTwice;
    // Sample() is format 1, and a second line is added to it below. The adding succeeds; it is the
    // check that has to refuse the result.
    ASSERT_TRUE(qor::WriteSignedManifest(Sample(), key_, &singleTwice));
    {
        qor::SignedManifest parsed;
        ASSERT_TRUE(qor::ParseSignedManifest(singleTwice, &parsed, nullptr));
        ASSERT_TRUE(qor::AddManifestSignature(singleTwice, parsed, other_, &singleTwice));
    }
    // Many lines by one key: this reaches the line limit while the number of distinct signers
    // stays at one.
    std::vector<const qor::SecretKey*> many(qor::kMaxManifestSignatures, &key_);
    std::vector<const qor::SecretKey*> tooMany(qor::kMaxManifestSignatures + 1, &key_);

    // signers is the number of distinct pinned keys expected to count, not the number of signature
    // lines.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<qor::PublicKey> keys;
        unsigned threshold;
        size_t signers;  // 0: refused as unsigned
    };
    const qor::PublicKey a = key_.Public(), b = other_.Public(), c = third.Public();
    // Two lines by key_ with {a, a} pinned and a threshold of 2 are refused: two lines and two
    // pins, but one distinct key. A line by a key that is not pinned is ignored instead of
    // spoiling the manifest, so {key_, other_} with only b pinned passes with one signer. The
    // misnamed line counts once, enough for a threshold of 1 and not for 2.
    const Case cases[] = {
        {"one of one", signedBy({&key_}), {a}, 1, 1},
        {"one signature, two needed", signedBy({&key_}), {a, b}, 2, 0},
        {"two distinct keys, two needed", signedBy({&key_, &other_}), {a, b, c}, 2, 2},
        {"the same key twice, two needed", signedBy({&key_, &key_}), {a, b}, 2, 0},
        {"the same key pinned twice, two needed", signedBy({&key_, &key_}), {a, a}, 2, 0},
        {"a second signature by a key not pinned", signedBy({&key_, &third}), {a, b}, 2, 0},
        {"three of three", signedBy({&key_, &other_, &third}), {c, b, a}, 3, 3},
        {"two lines, one pinned key", signedBy({&key_, &other_}), {b}, 1, 1},
        {"a line that names another pinned key", misnamed, {a, b}, 1, 1},
        {"a line that names another pinned key, two needed", misnamed, {a, b}, 2, 0},
        {"format 1 with a second line", singleTwice, {a, b}, 1, 0},
        {"as many lines as allowed", signedBy(many), {a}, 1, 1},
        {"one line more than allowed", signedBy(tooMany), {a}, 1, 0},
    };
    for (const Case& cs : cases) {
        qor::ManifestExpectation e = Expect();
        e.keys = cs.keys;
        e.threshold = cs.threshold;
        qor::SignedManifest out;
        std::string why;
        const qor::ManifestVerdict verdict = qor::CheckSignedManifest(cs.bytes, e, &out, &why);
        // Too few signers gives the same verdict as no valid signature at all.
        EXPECT_EQ(verdict, cs.signers ? qor::ManifestVerdict::kAccepted : qor::ManifestVerdict::kUnsigned)
            << cs.name << ": " << why;
        if (cs.signers) {
            // signers leaves out lines by keys that are not pinned, so it can be shorter than the
            // list of signature lines.
            EXPECT_EQ(out.signers.size(), cs.signers) << cs.name;
            EXPECT_EQ(out.body, body) << cs.name;
        }
    }
    // Adding a line leaves the signed text as it was.
    const std::string two = signedBy({&key_, &other_});
    EXPECT_EQ(two.compare(0, body.size(), body), 0);
    qor::SignedManifest parsed;
    ASSERT_TRUE(qor::ParseSignedManifest(two, &parsed, nullptr));
    // signatures keeps the lines in the order they were added, without regard to pinned keys.
    ASSERT_EQ(parsed.signatures.size(), 2u);
    EXPECT_TRUE(parsed.signatures[1].key == other_.Public());
    EXPECT_EQ(parsed.manifest.format, qor::kSeveralSignaturesFormat);
}

TEST_F(Manifest, TheSignatureLineIsExactlyOneLineAfterEnd) {
    const std::string good = SignRaw(qor::ManifestBody(Sample()), key_);
    // The body contains no "signature ", so the first match is the start of the signature line and
    // splits the text cleanly in two.
    const size_t line = good.find("signature ");
    const std::string sigLine = good.substr(line);
    const std::string body = good.substr(0, line);
    // The offsets follow from the line's layout. "signature ed25519" is 17 characters, so
    // substr(17) keeps the blank, key and signature for another algorithm name. With the next
    // blank and the 44-character key that makes 62, so substr(62) starts at the blank before the
    // signature and leaves the key field empty. Cutting 2 from the end drops the line end and the
    // last signature character, after which the line end is put back.
    const std::string cases[] = {
        body,                                                  // no signature line
        good + sigLine,                                        // two signature lines
        good + "\n",                                           // an empty line after it
        good.substr(0, good.size() - 1),                       // no line end
        body + "signature rsa" + sigLine.substr(17),           // another algorithm
        body + sigLine.substr(0, sigLine.size() - 2) + "\n",   // the signature cut short
        body + "signature ed25519 " + sigLine.substr(62),      // no key
        body + sigLine.substr(0, sigLine.size() - 1) + " \n",  // a trailing blank
    };
    for (const std::string& bytes : cases) {
        qor::SignedManifest out;
        std::string why;
        EXPECT_EQ(qor::CheckSignedManifest(bytes, Expect(), &out, &why), qor::ManifestVerdict::kUnsigned)
            << bytes;
    }
}

// Runs each time both ways, text to seconds and back, so the two functions cannot drift apart.
TEST(UtcTime, FormatsAndParsesTheCalendarExactly) {
    struct Case {
        const char* text;
        int64_t seconds;
    };
    // The second case lies just past a leap day: 10957 days to the start of 2000 plus 31 + 29 make
    // 11017 days, times 86400 gives 951868800.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-03-01T00:00:00Z", 951868800},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2026-12-25T01:00:00Z", 1798160400},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a parser which succeeds without storing a result fails even the
        // first case, whose answer is 0.
        int64_t seconds = -1;
        EXPECT_TRUE(qor::ParseUtcTime(c.text, &seconds)) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
        EXPECT_EQ(qor::FormatUtcTime(c.seconds), c.text);
    }
    int64_t seconds = 0;
    // 2100 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one.
    // Second 60 is refused, so leap seconds cannot be written. "+026" has the right length but a
    // sign where a digit belongs, which a lenient number parser would let through.
    for (const char* bad :
         {"2023-02-29T00:00:00Z", "2100-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-00-10T00:00:00Z",
          "2026-01-00T00:00:00Z", "2026-01-01T00:60:00Z", "2026-01-01T00:00:60Z", "2026-01-01 00:00:00Z",
          "26-01-01T00:00:00Z", "+026-01-01T00:00:00Z"})
        EXPECT_FALSE(qor::ParseUtcTime(bad, &seconds)) << bad;
    EXPECT_TRUE(qor::ParseUtcTime("2000-02-29T00:00:00Z", &seconds));
    // The clock is read in UTC and lies after this code was written.
    EXPECT_GT(qor::UtcNow(), 1766620800);
}

TEST(SequenceFile, KeepsTheLastAcceptedSequenceAndRefusesAnythingElse) {
    EXPECT_EQ(qor::SequenceFilePath(L"netguard"), L"update\\indexnetguard.seq");
    // Relative to the current folder. It is deleted first, as a file left by a run that was cut
    // short would make the first read succeed.
    const std::wstring path = L"sequence_probe.seq";
    ::DeleteFileW(path.c_str());
    uint64_t sequence = 7;
    // A missing file is a failed read, not sequence 0, so a caller can tell a first run from a
    // stored value.
    EXPECT_FALSE(qor::ReadAcceptedSequence(path, &sequence));
    ASSERT_TRUE(qor::StoreAcceptedSequence(path, 18446744073709551615ull));
    EXPECT_EQ(ReadFileBytes(path), "sequence 18446744073709551615\n");
    ASSERT_TRUE(qor::ReadAcceptedSequence(path, &sequence));
    EXPECT_EQ(sequence, 18446744073709551615ull);
    // Storing does not compare with what is there: the lower number replaces the higher one. The
    // new text is also shorter, 10 digits after 20, so any remainder of the old text would make
    // the next read fail.
    ASSERT_TRUE(qor::StoreAcceptedSequence(path, 1798160400));
    ASSERT_TRUE(qor::ReadAcceptedSequence(path, &sequence));
    EXPECT_EQ(sequence, 1798160400u);
    // No temporary file may stay beside the real one after a successful store.
    EXPECT_FALSE(FileExists(path + L".tmp"));
    // The reader takes the exact form that is written and nothing near it. The line end matters
    // most: "sequence 12" without it could be the start of a longer number that was cut off.
    for (const char* bad : {"", "sequence 12", "sequence \n", "sequence 012\n", "sequence 1 \n",
                            "Sequence 1\n", "sequence 1\nsequence 2\n", "sequence 18446744073709551616\n"}) {
        ASSERT_TRUE(WriteFileBytes(path, bad));
        EXPECT_FALSE(qor::ReadAcceptedSequence(path, &sequence)) << bad;
    }
    ::DeleteFileW(path.c_str());
}

// The key set a sequence was accepted under: read back whole, and the same for the same keys in
// any order or repeated, another for another key or threshold.
TEST(SequenceFile, RecordsTheKeySetItWasAcceptedUnder) {
    qor::SecretKey a, b;
    ASSERT_TRUE(qor::GenerateKeyPair(&a));
    ASSERT_TRUE(qor::GenerateKeyPair(&b));
    const qor::Sha256Digest ab = qor::KeySetFingerprint({a.Public(), b.Public()}, 1);
    // b is given twice and the order is turned round, yet the set is still {a, b}.
    EXPECT_EQ(ab, qor::KeySetFingerprint({b.Public(), a.Public(), b.Public()}, 1));
    EXPECT_NE(ab, qor::KeySetFingerprint({a.Public(), b.Public()}, 2));
    EXPECT_NE(ab, qor::KeySetFingerprint({a.Public()}, 1));

    const std::wstring path = L"sequence_keys_probe.seq";
    qor::AcceptedSequence stored;
    stored.sequence = 1798160400;
    stored.hasKeySet = true;
    stored.keySet = ab;
    ASSERT_TRUE(qor::StoreAcceptedSequence(path, stored));
    // The key set is a second line after the sequence, so the first line keeps its old form.
    EXPECT_EQ(ReadFileBytes(path), "sequence 1798160400\nkeys " + qor::Sha256Hex(ab) + "\n");
    qor::AcceptedSequence read;
    ASSERT_TRUE(qor::ReadAcceptedSequence(path, &read));
    EXPECT_EQ(read.sequence, stored.sequence);
    EXPECT_TRUE(read.hasKeySet);
    EXPECT_EQ(read.keySet, ab);
    // A file of one line, as written before key sets were recorded, reads without one.
    ASSERT_TRUE(WriteFileBytes(path, "sequence 5\n"));
    ASSERT_TRUE(qor::ReadAcceptedSequence(path, &read));
    // read still holds the key set from the previous call, so this also shows that the reader
    // clears the flag instead of leaving it alone.
    EXPECT_FALSE(read.hasKeySet);
    const std::string hex = qor::Sha256Hex(ab);
    // The first line is good in all of these, so a damaged second line must fail the whole read
    // and not fall back to a sequence without a key set. One literal is wrapped in std::string
    // because the elements of a braced list in a range-for need a single type.
    for (const std::string& bad : {"sequence 5\nkeys " + hex, "sequence 5\nkeys " + hex.substr(1) + "\n",
                                   "sequence 5\nkeys " + hex + "\nkeys " + hex + "\n",
                                   std::string("sequence 5\n\n"), "sequence 5\nKeys " + hex + "\n"}) {
        ASSERT_TRUE(WriteFileBytes(path, bad));
        EXPECT_FALSE(qor::ReadAcceptedSequence(path, &read)) << bad;
    }
    ::DeleteFileW(path.c_str());
}

}  // namespace

}  // namespace qortest
