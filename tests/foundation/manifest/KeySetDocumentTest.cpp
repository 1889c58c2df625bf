/*
 * Builds key sets from five fresh key pairs, signs the text of the next set with chosen keys, and
 * runs CheckKeySetRotation on the result. Set and Signed name keys by index, so each row of the
 * case table states who is in the previous set, who signed and which refusal is expected. The
 * closing checks read the counts a refusal carries, the head of the document text and a file name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/manifest/KeySetDocument.h"

namespace qortest {

namespace {

class KeySetRotation : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no case works with a key that
        // was not made.
        for (auto& key : keys_) ASSERT_TRUE(qor::GenerateKeyPair(&key));
    }
    // Neither the threshold nor repeated indices are checked here, on purpose: the malformed cases
    // need a threshold of 2 over one key, and key 2 listed twice. Indices must stay within 0 to 4.
    qor::KeySet Set(uint64_t version, unsigned threshold, std::vector<int> which) const {
        qor::KeySet set;
        set.version = version;
        set.threshold = threshold;
        for (int i : which) set.keys.push_back(keys_[i].Public());
        return set;
    }
    // The set's document signed by keys_[i] for each i of `by`, in order.
    std::string Signed(const std::string& body, std::vector<int> by) const {
        std::string bytes = body;
        qor::SignedManifest text;
        text.body = body;
        // `bytes` is both input and output, so each signature joins those already there. Only the
        // body of `text` is filled in, and repeated indices are passed on, which is how {0, 2, 2}
        // makes a document signed twice by one key. EXPECT is used because ASSERT cannot stand in
        // a function that returns a value.
        for (int i : by) EXPECT_TRUE(qor::AddManifestSignature(bytes, text, keys_[i], &bytes));
        return bytes;
    }
    qor::SecretKey keys_[5];
};

// A rotation is taken only with a threshold of the set before and a threshold of its own.
TEST_F(KeySetRotation, TakenOnlyWithBothThresholdsAndTheNextVersion) {
    // Key 1 is in both sets, key 4 in neither. The old set needs one signer of keys 0 and 1, the
    // new one two of keys 1, 2 and 3.
    const qor::KeySet root = Set(0, 1, {0, 1});
    const qor::KeySet two = Set(1, 2, {1, 2, 3});
    using Refusal = qor::KeySetRefusal::Kind;
    const std::string body = qor::KeySetBody(two);
    struct Case {
        const char* name;
        qor::KeySet previous;
        std::string bytes;
        bool taken;
        Refusal kind = Refusal::kMalformed;  // when not taken
    };
    // Signers {1, 2} pass because key 1 meets the old threshold of 1 and, with key 2, the new one
    // of 2. Signer {4} misses both thresholds, and the previous set's is the one reported. The two
    // wrong-version rows carry enough signatures for both sets, so only the version can refuse
    // them.
    const Case cases[] = {
        {"one old key and two new ones", root, Signed(body, {0, 2, 3}), true},
        {"a key in both sets counts for both", root, Signed(body, {1, 2}), true},
        {"only the old set", root, Signed(body, {0}), false, Refusal::kTooFewOfItsOwn},
        {"only the new set", root, Signed(body, {2, 3}), false, Refusal::kTooFewOfPrevious},
        {"one new key of the two needed", root, Signed(body, {0, 2}), false, Refusal::kTooFewOfItsOwn},
        {"a new key twice", root, Signed(body, {0, 2, 2}), false, Refusal::kTooFewOfItsOwn},
        {"by keys of neither set", root, Signed(body, {4}), false, Refusal::kTooFewOfPrevious},
        {"two old keys needed, one signed", Set(0, 2, {0, 1}), Signed(body, {0, 2, 3}), false,
         Refusal::kTooFewOfPrevious},
        {"a lower version than the one asked for", Set(1, 1, {0, 1}), Signed(body, {0, 2, 3}), false,
         Refusal::kWrongVersion},
        {"a version skipped", Set(0, 1, {0, 1}), Signed(qor::KeySetBody(Set(2, 1, {2})), {0, 2}), false,
         Refusal::kWrongVersion},
        {"a threshold above its keys", root, Signed(qor::KeySetBody(Set(1, 2, {2})), {0, 2}), false},
        {"a key listed twice", root, Signed(qor::KeySetBody(Set(1, 1, {2, 2})), {0, 2}), false},
        {"no signature", root, body, false},
    };
    for (const Case& c : cases) {
        qor::KeySet next;
        std::string why;
        qor::KeySetRefusal refusal;
        EXPECT_EQ(qor::CheckKeySetRotation(c.bytes, c.previous, &next, &why, &refusal), c.taken)
            << c.name << ": " << why;
        if (c.taken) {
            EXPECT_EQ(next.version, 1u) << c.name;
            EXPECT_EQ(next.threshold, 2u) << c.name;
            EXPECT_EQ(next.keys.size(), 3u) << c.name;
        } else {
            EXPECT_FALSE(why.empty()) << c.name;
            EXPECT_EQ(refusal.kind, c.kind) << c.name << ": " << why;
        }
    }
    // What a refusal counts, for the client's own wording.
    qor::KeySet next;
    qor::KeySetRefusal refusal;
    // Key 0 is not in the new set, so of the two signatures only key 2's counts: 1 of 2. The null
    // argument shows that the reason text is optional.
    ASSERT_FALSE(qor::CheckKeySetRotation(Signed(body, {0, 2}), root, &next, nullptr, &refusal));
    EXPECT_EQ(refusal.signers, 1u);
    EXPECT_EQ(refusal.needed, 2u);
    ASSERT_FALSE(
        qor::CheckKeySetRotation(Signed(body, {0, 2, 3}), Set(1, 1, {0, 1}), &next, nullptr, &refusal));
    // The previous set and the document both have version 1 here, where a rotation would need 2.
    EXPECT_EQ(refusal.version, 1u);
    // 13 + 10 + 11 characters make 34. The keys differ on every run, so only this fixed head is
    // compared.
    EXPECT_EQ(body.substr(0, 34), "qor-keyset 1\nversion 1\nthreshold 2");
    EXPECT_EQ(qor::KeySetFileName(3), L"keyset3.sig");
}

}  // namespace

}  // namespace qortest
