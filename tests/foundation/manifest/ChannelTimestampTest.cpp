/*
 * Checks the short-lived signed statement that names a channel's current manifest by digest and
 * sequence. Sample() and Expect() form a matching pair; a case changes the statement before
 * signing through Signed(), the finished bytes, or the expectation, and then looks at the result
 * of CheckSignedTimestamp. Refusals are told apart by kind as well as by reason text. Everything
 * runs in memory with a fixed clock value, so the outcome does not depend on the time of the run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/manifest/ChannelTimestamp.h"

namespace qortest {

namespace {

const int64_t kIssued = 1798160400;  // 2026-12-25T01:00:00Z

// The sequence differs from the issue time on purpose of comparison: 1798000000 against
// 1798160400, so mixing up the two fields would show. The statement lives for 6 hours.
qor::ChannelTimestamp Sample() {
    qor::ChannelTimestamp t;
    t.channel = "netguard";
    t.manifest = qor::Sha256OfBytes(std::string("the manifest"));
    t.sequence = 1798000000;
    t.issued = kIssued;
    t.expires = kIssued + 6 * 3600;
    return t;
}

class Timestamp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qor::GenerateKeyPair(&key_));
        ASSERT_TRUE(qor::GenerateKeyPair(&other_));
    }
    // maxAge is 24 hours, longer than the 6 hours Sample() lives, so expiry strikes first unless a
    // case signs a later expiry.
    qor::TimestampExpectation Expect() const {
        qor::TimestampExpectation e;
        e.key = key_.Public();
        e.channel = "netguard";
        e.manifest = Sample().manifest;
        e.sequence = Sample().sequence;
        e.now = kIssued + 60;
        e.maxAge = 24 * 3600;
        return e;
    }
    // Applies the change before signing, so the signature is valid for the altered content and a
    // refusal must come from the content or from the choice of key.
    std::string Signed(const std::function<void(qor::ChannelTimestamp&)>& change, const qor::SecretKey& key) {
        qor::ChannelTimestamp t = Sample();
        change(t);
        std::string bytes;
        EXPECT_TRUE(qor::WriteSignedTimestamp(t, key, &bytes));
        return bytes;
    }
    qor::SecretKey key_, other_;
};

TEST_F(Timestamp, WrittenTextHasItsFormAndParsesBack) {
    EXPECT_EQ(qor::TimestampBody(Sample()), "qor-timestamp 1\nchannel netguard\nmanifest " +
                                                qor::Sha256Hex(Sample().manifest) +
                                                " 1798000000\nissued 2026-12-25T01:00:00Z\n"
                                                "expires 2026-12-25T07:00:00Z\nend\n");
    qor::ChannelTimestamp parsed;
    std::string error;
    ASSERT_TRUE(qor::ParseSignedTimestamp(Signed([](qor::ChannelTimestamp&) {}, key_), &parsed, &error))
        << error;
    EXPECT_EQ(parsed.manifest, Sample().manifest);
    EXPECT_EQ(parsed.sequence, Sample().sequence);
    EXPECT_EQ(parsed.expires, Sample().expires);
    EXPECT_EQ(qor::TimestampFileName(L"netguard"), L"indexnetguard.ts");
}

TEST_F(Timestamp, RefusedWhenNotSignedStaleRolledBackOrForAnotherManifest) {
    const std::string good = Signed([](qor::ChannelTimestamp&) {}, key_);
    std::string changed = good;
    // The blank in the pattern ties it to the number after the digest, as hex digits contain no
    // blanks. 1798000000 becomes 2798000000.
    changed[changed.find(" 1798") + 1] = '2';  // the sequence it names
    const std::string body = qor::TimestampBody(Sample());
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(qor::TimestampExpectation&)> change;
        bool accepted;
        // Refused cases that give no kind expect kMalformed; accepted cases ignore the field.
        qor::TimestampRefusal::Kind kind = qor::TimestampRefusal::Kind::kMalformed;  // when refused
    };
    using Kind = qor::TimestampRefusal::Kind;
    const auto none = [](qor::TimestampExpectation&) {};
    // Expiry is exclusive: 21599 seconds after issue passes and 21600 does not. To reach the age
    // limit, the expiry is moved to 72 hours and the clock to 24 hours and one second. An issue
    // time equal to the last accepted one passes, while one second older is refused. In the last
    // case a line break inside the channel name becomes a second channel line; the writer signs it
    // and the check refuses it as malformed.
    const Case cases[] = {
        {"as issued", good, none, true},
        {"the channel in other ASCII case", good,
         [](qor::TimestampExpectation& e) { e.channel = "NetGuard"; }, true},
        {"one byte changed", changed, none, false, Kind::kNotSigned},
        {"signed by another key", Signed([](qor::ChannelTimestamp&) {}, other_), none, false,
         Kind::kNotSigned},
        {"two signature lines", good + good.substr(good.find("signature ")), none, false},
        {"no signature", body, none, false},
        {"another channel", good, [](qor::TimestampExpectation& e) { e.channel = "shred"; }, false,
         Kind::kOtherChannel},
        {"another manifest", good,
         [](qor::TimestampExpectation& e) { e.manifest = qor::Sha256OfBytes(std::string("another")); }, false,
         Kind::kOtherManifest},
        {"another sequence", good, [](qor::TimestampExpectation& e) { e.sequence += 1; }, false,
         Kind::kOtherManifest},
        {"one second before it expires", good,
         [](qor::TimestampExpectation& e) { e.now = kIssued + 6 * 3600 - 1; }, true},
        {"expired", good, [](qor::TimestampExpectation& e) { e.now = kIssued + 6 * 3600; }, false,
         Kind::kExpired},
        {"older than the maximum age though not expired",
         Signed([](qor::ChannelTimestamp& t) { t.expires = kIssued + 72 * 3600; }, key_),
         [](qor::TimestampExpectation& e) { e.now = kIssued + 24 * 3600 + 1; }, false, Kind::kTooOld},
        {"as old as one accepted before", good,
         [](qor::TimestampExpectation& e) { e.hasLastIssued = true, e.lastIssued = kIssued; }, true},
        {"older than one accepted before", good,
         [](qor::TimestampExpectation& e) { e.hasLastIssued = true, e.lastIssued = kIssued + 1; }, false,
         Kind::kOlderThanAccepted},
        {"expiring when issued", Signed([](qor::ChannelTimestamp& t) { t.expires = t.issued; }, key_), none,
         false},
        {"a line more", Signed([](qor::ChannelTimestamp& t) { t.channel = "netguard\nchannel x"; }, key_),
         none, false},
    };
    for (const Case& c : cases) {
        qor::TimestampExpectation e = Expect();
        c.change(e);
        std::string why;
        qor::TimestampRefusal refusal;
        // The parsed timestamp is not wanted here, and null says so.
        EXPECT_EQ(qor::CheckSignedTimestamp(c.bytes, e, nullptr, &why, &refusal), c.accepted)
            << c.name << ": " << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.name;
            // Comparing the kind catches a case that is refused, but for another cause than the
            // one it is named after.
            EXPECT_EQ(refusal.kind, c.kind) << c.name << ": " << why;
        }
    }
}

}  // namespace

}  // namespace qortest
