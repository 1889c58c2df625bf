/*
 * Writes and checks the small signed text that ties a channel to one manifest for a limited time.
 * It borrows line splitting, signature splitting, number and time parsing from the manifest code
 * and adds its own six-line body and size limit. Reading passes through Split and then ParseBody;
 * CheckSignedTimestamp verifies the signature between them and afterwards compares the content
 * with what the caller expects. Nothing is stored here, so the last accepted issue time has to
 * come from the caller.
 */
#include "foundation/manifest/ChannelTimestamp.h"

#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "platform/AsciiFold.h"

namespace qor {
namespace {

// Has no line feed, since it is compared with a line from SplitTextLines, which strips it.
constexpr char kFirstLine[] = "qor-timestamp 1";
constexpr size_t kMaxTimestampBytes = 4096;

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool Field(const std::string& line, const std::string& word, std::string* value) {
    if (line.compare(0, word.size() + 1, word + " ") != 0) return false;
    *value = line.substr(word.size() + 1);
    return true;
}

bool ParseBody(const std::string& body, ChannelTimestamp* out, std::string* error) {
    std::vector<std::string> lines;
    if (!SplitTextLines(body, &lines, error)) return false;
    // The exact count comes first, because the fixed indexes below rely on it and no optional
    // lines exist.
    if (lines.size() != 6 || lines[0] != kFirstLine || lines[5] != "end")
        return Fail(error, "not the six lines of \"qor-timestamp 1\"");
    ChannelTimestamp t;
    std::string value;
    if (!Field(lines[1], "channel", &t.channel) || t.channel.empty() ||
        t.channel.find_first_of(" /\\") != std::string::npos)
        return Fail(error, "line 2: expected \"channel <name>\"");
    // "manifest " is 9 characters long, so the digest starts at 9 and ends at the last blank. If
    // the only blank is the one at 8, no digest stands before it and `blank < 9` refuses the line.
    // Field serves here just to test the word.
    const size_t blank = lines[2].rfind(' ');
    if (!Field(lines[2], "manifest", &value) || blank < 9 ||
        !ParseSha256Hex(lines[2].substr(9, blank - 9), &t.manifest) ||
        !ParseManifestNumber(lines[2].substr(blank + 1), &t.sequence))
        return Fail(error, "line 3: expected \"manifest <sha-256> <sequence>\"");
    if (!Field(lines[3], "issued", &value) || !ParseUtcTime(value, &t.issued))
        return Fail(error, "line 4: expected \"issued <YYYY-MM-DDTHH:MM:SSZ>\"");
    if (!Field(lines[4], "expires", &value) || !ParseUtcTime(value, &t.expires) || t.expires <= t.issued)
        return Fail(error, "line 5: expected \"expires <YYYY-MM-DDTHH:MM:SSZ>\" after the issue time");
    *out = t;
    return true;
}

// The text and its one signature line.
bool Split(const std::string& bytes, std::string* body, ManifestSignature* signature, std::string* error) {
    // Checked before any searching or base64 decoding, which bounds the work spent on unverified
    // bytes.
    if (bytes.size() > kMaxTimestampBytes) return Fail(error, "larger than a timestamp");
    std::vector<ManifestSignature> lines;
    if (!SplitSignedText(bytes, body, &lines, error)) return false;
    // SplitSignedText accepts several lines for manifests; a timestamp has a single signer.
    if (lines.size() != 1) return Fail(error, "more than one signature line");
    *signature = lines[0];
    return true;
}

}  // namespace

std::wstring TimestampFileName(const std::wstring& channel) { return L"index" + channel + L".ts"; }
std::wstring TimestampFloorPath(const std::wstring& channel) { return L"update\\index" + channel + L".tss"; }

std::string TimestampBody(const ChannelTimestamp& t) {
    // Must match ParseBody line for line, and the final line feed is part of what gets signed.
    return std::string(kFirstLine) + "\nchannel " + t.channel + "\nmanifest " + Sha256Hex(t.manifest) + " " +
           std::to_string(t.sequence) + "\nissued " + FormatUtcTime(t.issued) + "\nexpires " +
           FormatUtcTime(t.expires) + "\nend\n";
}

bool WriteSignedTimestamp(const ChannelTimestamp& timestamp, const SecretKey& key, std::string* bytes) {
    const std::string body = TimestampBody(timestamp);
    Signature signature{};
    if (!SignBytes(key, body, &signature)) return false;
    *bytes =
        body + "signature ed25519 " + PublicKeyText(key.Public()) + " " + SignatureText(signature) + "\n";
    return true;
}

bool ParseSignedTimestamp(const std::string& bytes, ChannelTimestamp* out, std::string* error) {
    std::string body;
    ManifestSignature signature;
    // Split has to succeed before `body` holds anything to parse. `out` is written only when both
    // steps pass.
    return Split(bytes, &body, &signature, error) && ParseBody(body, out, error);
}

bool CheckSignedTimestamp(const std::string& bytes, const TimestampExpectation& expect, ChannelTimestamp* out,
                          std::string* why, TimestampRefusal* refusal) {
    using Kind = TimestampRefusal::Kind;
    // Sets the kind and the text together, so the two cannot disagree. Both pointers may be null.
    auto refuse = [&](Kind kind, const std::string& what) {
        if (refusal) refusal->kind = kind;
        return Fail(why, what);
    };
    std::string body;
    ManifestSignature signature;
    std::string error;
    if (!Split(bytes, &body, &signature, &error)) return refuse(Kind::kMalformed, error);
    // The key named in the signature line is ignored: only the expected key counts, whatever the
    // line claims.
    if (!VerifyBytes(expect.key, body, signature.signature))
        return refuse(Kind::kNotSigned, "the timestamp is not signed by the configured timestamp key");
    ChannelTimestamp t;
    if (!ParseBody(body, &t, &error)) return refuse(Kind::kMalformed, error);
    // Filled before the comparisons, so a caller can report what the signed text says even when it
    // is refused below.
    if (out) *out = t;
    if (!AsciiFoldEqual(t.channel, expect.channel))
        return refuse(Kind::kOtherChannel, "a timestamp for channel " + t.channel);
    // Digest and sequence must both match.
    if (t.manifest != expect.manifest || t.sequence != expect.sequence)
        return refuse(Kind::kOtherManifest,
                      "the timestamp names another manifest (sequence " + std::to_string(t.sequence) + ")");
    // The first failing test decides the reported kind, so an expired timestamp that is also too
    // old is reported as expired.
    if (expect.now >= t.expires)
        return refuse(Kind::kExpired, "the timestamp expired at " + FormatUtcTime(t.expires));
    // An age equal to the limit passes: with maxAge 3600 and issued at 1000, 4600 is accepted and
    // 4601 refused.
    if (expect.now - t.issued > expect.maxAge)
        return refuse(Kind::kTooOld,
                      "the timestamp was issued at " + FormatUtcTime(t.issued) + ", longer ago than allowed");
    // An equal issue time passes, so the same timestamp can be checked repeatedly until it expires
    // or grows too old.
    if (expect.hasLastIssued && t.issued < expect.lastIssued)
        return refuse(Kind::kOlderThanAccepted, "the timestamp is older than one accepted before (" +
                                                    FormatUtcTime(expect.lastIssued) + ")");
    // `refusal` is not touched on success, so its kind has meaning only after a false result.
    return true;
}

}  // namespace qor
