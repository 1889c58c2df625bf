/*
 * Writes and signs numbered key-set documents and checks the chain they form. SignKeySet either
 * creates a version or adds a signature to one, validates the result in memory, writes it, and
 * then has RefreshNewestKeySet bring keyset.sig up to date. VerifyKeySetChain follows the versions
 * upward from a pinned set as a client would, then compares keyset.sig with the highest version in
 * the folder.
 */
#include "tools/qorpub/KeySetSigning.h"

#include <windows.h>

#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

constexpr size_t kMaxKeySetBytes = 16384;

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The highest version present from `version` on, without a gap.
uint64_t HighestFrom(const std::wstring& folder, uint64_t version) {
    while (Exists(folder + KeySetFileName(version + 1))) ++version;
    // With versions 3, 4 and 6 present, a start at 3 gives 4. The start itself is not tested, so 0
    // comes back as 0 when there is no version 1.
    return version;
}

// keyset.sig becomes a byte copy of the highest version, so a client up to date asks for that one
// file. Left alone when it is that copy already (its validators stay, and clients get a 304).
bool RefreshNewestKeySet(const std::wstring& folder, uint64_t version) {
    // The version just signed need not be the newest: a signature added to version 2 while 3
    // exists still leaves keyset.sig a copy of 3.
    const uint64_t highest = HighestFrom(folder, version);
    std::string bytes, served;
    if (!ReadWholeFile(folder + KeySetFileName(highest), kMaxKeySetBytes, &bytes)) return false;
    const std::wstring newest = folder + NewestKeySetFileName();
    KeySet set;
    // A served set that parses with a version above the highest found here is kept too, so that
    // keyset.sig never steps back to an older version.
    if (ReadWholeFile(newest, kMaxKeySetBytes, &served) &&
        (served == bytes || (ParseSignedKeySet(served, &set, nullptr, nullptr) && set.version > highest)))
        return true;
    return WriteFileReplacing(newest, bytes);
}

}  // namespace

std::wstring KeySetFolder(const std::wstring& outputRoot) {
    std::wstring out = LocalSeparators(outputRoot);
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    return out + L"dravo\\2011\\addval\\";
}

KeySetSignResult SignKeySet(const std::wstring& outputRoot, const KeySet* set, uint64_t version,
                            const SecretKey& key) {
    KeySetSignResult result;
    const std::wstring path = KeySetFolder(outputRoot) + KeySetFileName(version);
    std::string bytes, error;
    SignedManifest text;
    if (set) {
        if (Exists(path)) {
            result.error = L"will not replace an existing key set: " + path;
            return result;
        }
        // A new document starts as a bare body with no signature lines, so the call below adds its
        // first one.
        text.body = KeySetBody(*set);
        bytes = text.body;
    } else {
        KeySet existing;
        if (!ReadWholeFile(path, kMaxKeySetBytes, &bytes) ||
            !ParseSignedKeySet(bytes, &existing, &text, &error)) {
            result.error = L"no valid key set to sign: " + path + L" " + FromUtf8(error);
            return result;
        }
        for (const ManifestSignature& line : text.signatures)
            if (line.key == key.Public()) {
                result.error = L"this key has signed the key set already";
                return result;
            }
    }
    std::string signedBytes;
    if (!AddManifestSignature(bytes, text, key, &signedBytes)) {
        result.error = L"signing failed";
        return result;
    }
    // Parsing before any write means a set that breaks the document's rules, or signatures that do
    // not satisfy them, never reach the server folder.
    SignedManifest written;
    KeySet parsed;
    if (!ParseSignedKeySet(signedBytes, &parsed, &written, &error)) {
        result.error = L"not a valid key set: " + FromUtf8(error);
        return result;
    }
    if (!CreatePathFolders(path) || !WriteFileReplacing(path, signedBytes)) {
        result.error = L"cannot write " + path;
        return result;
    }
    // Has to follow the write above, because the copy is made from the files on disk. On failure
    // the numbered document stays written, as the error says.
    if (!RefreshNewestKeySet(KeySetFolder(outputRoot), version)) {
        result.error =
            L"key set written, but cannot write " + KeySetFolder(outputRoot) + NewestKeySetFileName();
        return result;
    }
    result.ok = true;
    result.signatures = written.signatures.size();
    return result;
}

KeySetChainReport VerifyKeySetChain(const std::wstring& outputRoot, const KeySet& root) {
    KeySetChainReport report;
    report.reached = root;
    for (;;) {
        const std::wstring path = KeySetFolder(outputRoot) + KeySetFileName(report.reached.version + 1);
        std::string bytes, why;
        // No readable next version is the normal end of the chain, not a fault.
        if (!ReadWholeFile(path, kMaxKeySetBytes, &bytes)) break;
        KeySet next;
        // Checked against the set reached last, not the root: with root 1, version 3 is judged by
        // version 2, just as a client moves forward one set at a time.
        if (!CheckKeySetRotation(bytes, report.reached, &next, &why)) {
            report.faults.push_back(path + L": " + FromUtf8(why));
            break;
        }
        report.taken.push_back(next.version);
        report.reached = next;
    }
    // Clients walk only as far as keyset.sig names.
    const std::wstring folder = KeySetFolder(outputRoot);
    // Goes by the files present, not by what was accepted: if 2 was reached and 3 refused,
    // keyset.sig is still compared with 3 or a later one.
    const uint64_t highest = HighestFrom(folder, report.reached.version);
    std::string newest, copy;
    if (!ReadWholeFile(folder + NewestKeySetFileName(), kMaxKeySetBytes, &newest))
        report.newestMissing = highest > 0;
    else if (highest == 0 || !ReadWholeFile(folder + KeySetFileName(highest), kMaxKeySetBytes, &copy) ||
             copy != newest)
        report.faults.push_back(folder + NewestKeySetFileName() + L": not a copy of " +
                                KeySetFileName(highest));
    return report;
}

}  // namespace qor
