/*
 * Keeps a channel's accepted sequence in a small text file of one or two lines, the second being a
 * fingerprint of the trusted key set. The reader parses strictly into a local value and assigns
 * the result at the end. The overloads taking a plain number go through the AcceptedSequence ones,
 * so both share one format.
 */
#include "foundation/manifest/SequenceFile.h"

#include <algorithm>

#include "foundation/manifest/ChannelManifest.h"
#include "platform/WholeFile.h"

namespace qor {
namespace {

constexpr char kSequencePrefix[] = "sequence ";
constexpr char kKeySetPrefix[] = "keys ";

}  // namespace

std::wstring SequenceFilePath(const std::wstring& channel) { return L"update\\index" + channel + L".seq"; }

Sha256Digest KeySetFingerprint(const std::vector<PublicKey>& keys, unsigned threshold) {
    std::vector<std::string> texts;
    for (const PublicKey& key : DistinctKeys(keys)) texts.push_back(PublicKeyText(key));
    // Sorting the key texts, after duplicates are dropped, makes the digest independent of listing
    // order.
    std::sort(texts.begin(), texts.end());
    std::string text = "threshold " + std::to_string(threshold) + "\n";
    for (const std::string& key : texts) text += key + "\n";
    return Sha256OfBytes(text);
}

bool ReadAcceptedSequence(const std::wstring& path, AcceptedSequence* accepted) {
    std::string text;
    // The longest text the writer makes is 100 bytes: 30 for a 20-digit sequence line and 70 for
    // the key set line.
    if (!ReadWholeFile(path, 256, &text) || text.size() < 2 || text.back() != '\n') return false;
    const size_t first = text.find('\n');
    const std::string prefix = kSequencePrefix;
    AcceptedSequence read;
    if (text.compare(0, prefix.size(), prefix) != 0 ||
        !ParseManifestNumber(text.substr(prefix.size(), first - prefix.size()), &read.sequence))
        return false;
    if (first + 1 < text.size()) {
        // The 2 taken off covers both newlines. With "sequence 7", first is 10 and the size 81,
        // leaving 69 characters: "keys " and 64 hex digits.
        const std::string keys = text.substr(first + 1, text.size() - first - 2);
        const std::string keysPrefix = kKeySetPrefix;
        if (keys.compare(0, keysPrefix.size(), keysPrefix) != 0 ||
            !ParseSha256Hex(keys.substr(keysPrefix.size()), &read.keySet))
            return false;
        read.hasKeySet = true;
    }
    *accepted = read;
    return true;
}

bool ReadAcceptedSequence(const std::wstring& path, uint64_t* sequence) {
    AcceptedSequence accepted;
    if (!ReadAcceptedSequence(path, &accepted)) return false;
    *sequence = accepted.sequence;
    return true;
}

bool StoreAcceptedSequence(const std::wstring& path, const AcceptedSequence& accepted) {
    std::string text = kSequencePrefix + std::to_string(accepted.sequence) + "\n";
    if (accepted.hasKeySet) text += kKeySetPrefix + Sha256Hex(accepted.keySet) + "\n";
    return WriteFileReplacing(path, text);
}

bool StoreAcceptedSequence(const std::wstring& path, uint64_t sequence) {
    // hasKeySet stays false, so storing a bare number drops a key set line the file had.
    AcceptedSequence accepted;
    accepted.sequence = sequence;
    return StoreAcceptedSequence(path, accepted);
}

}  // namespace qor
