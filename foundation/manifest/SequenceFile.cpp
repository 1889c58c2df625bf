/*
 * Keeps a channel's accepted sequence as one line, such as "sequence 42", read back under the
 * manifest's own number rules.
 */
#include "foundation/manifest/SequenceFile.h"

#include "foundation/manifest/ChannelManifest.h"
#include "platform/WholeFile.h"

namespace qor {

std::wstring SequenceFilePath(const std::wstring& channel) { return L"update\\index" + channel + L".seq"; }

bool ReadAcceptedSequence(const std::wstring& path, uint64_t* sequence) {
    std::string text;
    if (!ReadWholeFile(path, 64, &text) || text.size() < 2 || text.back() != '\n') return false;
    const std::string prefix = "sequence ";
    // The prefix ends in a blank and the text in LF, so after a match the length cannot go below
    // zero.
    return text.compare(0, prefix.size(), prefix) == 0 &&
           ParseManifestNumber(text.substr(prefix.size(), text.size() - prefix.size() - 1), sequence);
}

bool StoreAcceptedSequence(const std::wstring& path, uint64_t sequence) {
    return WriteFileReplacing(path, "sequence " + std::to_string(sequence) + "\n");
}

}  // namespace qor
