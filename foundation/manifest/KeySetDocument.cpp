/*
 * Writes, parses and checks the signed text that carries a set of release keys. KeySetBody
 * produces the part that gets signed; ParseSignedKeySet splits a received text into body and
 * signatures and hands the body to ParseBody, which checks shape and limits but no signature.
 * CheckKeySetRotation builds on that parse and counts signers against both the old set and the new
 * one. The caller's set is assigned after the checks have passed, so a refused text leaves it as
 * it was.
 */
#include "foundation/manifest/KeySetDocument.h"

namespace qor {
namespace {

constexpr char kFirstLine[] = "qor-keyset 1";

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

bool ParseBody(const std::string& body, KeySet* out, std::string* error) {
    std::vector<std::string> lines;
    if (!SplitTextLines(body, &lines, error)) return false;
    // Five lines are the least a valid body can have: first line, version, threshold, one key and
    // "end". Checking this first keeps the fixed indexes below in range.
    if (lines.size() < 5 || lines[0] != kFirstLine || lines.back() != "end")
        return Fail(error, "not a \"qor-keyset 1\" text");
    KeySet set;
    uint64_t threshold = 0;
    if (lines[1].compare(0, 8, "version ") != 0 || !ParseManifestNumber(lines[1].substr(8), &set.version) ||
        set.version == 0)
        return Fail(error, "line 2: expected \"version <number from 1>\"");
    if (lines[2].compare(0, 10, "threshold ") != 0 || !ParseManifestNumber(lines[2].substr(10), &threshold))
        return Fail(error, "line 3: expected \"threshold <number>\"");
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        PublicKey key;
        if (lines[i].compare(0, 4, "key ") != 0 || !ParsePublicKeyText(lines[i].substr(4), &key))
            return Fail(error, "line " + std::to_string(i + 1) + ": expected \"key <public key>\"");
        set.keys.push_back(key);
    }
    if (set.keys.size() > kMaxKeySetKeys || DistinctKeys(set.keys).size() != set.keys.size())
        return Fail(error, "the keys are more than 16 or one is listed twice");
    // A threshold above the key count could never be met, and 0 would let an unsigned set pass.
    // The bound of 16 keys also makes the narrowing cast below lossless.
    if (threshold < 1 || threshold > set.keys.size())
        return Fail(error, "the threshold is not from 1 to the number of keys");
    set.threshold = static_cast<unsigned>(threshold);
    *out = set;
    return true;
}

}  // namespace

std::wstring KeySetFileName(uint64_t version) { return L"keyset" + std::to_wstring(version) + L".sig"; }

std::wstring NewestKeySetFileName() { return L"keyset.sig"; }

std::string KeySetBody(const KeySet& set) {
    std::string text = std::string(kFirstLine) + "\nversion " + std::to_string(set.version) + "\nthreshold " +
                       std::to_string(set.threshold) + "\n";
    for (const PublicKey& key : set.keys) text += "key " + PublicKeyText(key) + "\n";
    return text + "end\n";
}

bool ParseSignedKeySet(const std::string& bytes, KeySet* set, SignedManifest* text, std::string* error) {
    SignedManifest parsed;
    if (!SplitSignedText(bytes, &parsed.body, &parsed.signatures, error) ||
        !ParseBody(parsed.body, set, error))
        return false;
    if (text) *text = parsed;
    return true;
}

bool CheckKeySetRotation(const std::string& bytes, const KeySet& previous, KeySet* next, std::string* why,
                         KeySetRefusal* refusal) {
    KeySetRefusal local;
    KeySetRefusal& r = refusal ? *refusal : local;
    // Resets to kMalformed, so a parse failure just below needs no assignment of its own.
    r = KeySetRefusal();
    KeySet set;
    SignedManifest text;
    if (!ParseSignedKeySet(bytes, &set, &text, why)) return false;
    // Versions cannot be skipped: from version 3 only 4 is taken, and a client at 3 reaches 5 by
    // checking 4 first.
    if (set.version != previous.version + 1) {
        r.kind = KeySetRefusal::Kind::kWrongVersion;
        r.version = set.version;
        return Fail(why, "version " + std::to_string(set.version) + " where " +
                             std::to_string(previous.version + 1) + " was asked for");
    }
    const size_t byPrevious = VerifiedSigners(text, previous.keys).size();
    const size_t byItself = VerifiedSigners(text, set.keys).size();
    if (byPrevious < previous.threshold) {
        r.kind = KeySetRefusal::Kind::kTooFewOfPrevious;
        r.signers = byPrevious;
        r.needed = previous.threshold;
        return Fail(why, "signed by " + std::to_string(byPrevious) + " keys of version " +
                             std::to_string(previous.version) + ", " + std::to_string(previous.threshold) +
                             " needed");
    }
    if (byItself < set.threshold) {
        r.kind = KeySetRefusal::Kind::kTooFewOfItsOwn;
        r.signers = byItself;
        r.needed = set.threshold;
        return Fail(why, "signed by " + std::to_string(byItself) + " of its own keys, " +
                             std::to_string(set.threshold) + " needed");
    }
    *next = set;
    return true;
}

}  // namespace qor
