/*
 * Signs a published channel tree and checks a tree against its manifest. SignChannel runs
 * SignTree, which picks a sequence number, reads the tree with the staged indexes standing in for
 * those in place, writes the manifest and, given a timestamp key, a timestamp under temporary
 * names, then hands them over with the indexes to be put in place in that order. AddSignature
 * starts from VerifyChannel's report and extends the manifest already in place. VerifyChannel
 * gathers faults instead of stopping at the first, so one report covers both manifest and tree.
 */
#include "tools/qorpub/ChannelSigning.h"

#include "foundation/manifest/ChannelTimestamp.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/ChannelTimestamping.h"
#include "tools/qorpub/PublishedTree.h"

namespace qor {
namespace {

constexpr size_t kMaxManifestBytes = 64u * 1024 * 1024;

const wchar_t* VerdictText(ManifestVerdict verdict) {
    switch (verdict) {
        case ManifestVerdict::kUnsigned:
            return L"the manifest is not validly signed";
        case ManifestVerdict::kWrongChannel:
            return L"the manifest is for another channel";
        case ManifestVerdict::kExpired:
            return L"the manifest has expired";
        case ManifestVerdict::kRollback:
            return L"the manifest is older than one accepted before";
        case ManifestVerdict::kAccepted:
            break;
    }
    // Reached for kAccepted; VerifyChannel asks for a text only after any other verdict.
    return L"";
}

// A path the tree names but could not read is a fault of its own already.
void Compare(const char* kind, const std::map<std::string, ManifestItem>& tree,
             const std::set<std::string>& named, const std::map<std::string, ManifestItem>& manifest,
             std::vector<std::wstring>* faults) {
    const std::wstring what = FromUtf8(kind);
    for (const auto& item : tree) {
        auto listed = manifest.find(item.first);
        if (listed == manifest.end()) {
            faults->push_back(what + L" not in the manifest: " + FromUtf8(item.first));
        } else if (!(listed->second == item.second)) {
            faults->push_back(what + L" differs from the manifest (SHA-256 or size): " +
                              FromUtf8(item.first));
        }
    }
    // The lookup is in `named`, not `tree`: a file that an index names but that could not be read
    // is absent from `tree`, and testing there would wrongly say the tree does not list it.
    for (const auto& item : manifest)
        if (!named.count(item.first))
            faults->push_back(L"the manifest names a " + what + L" the tree does not list: " +
                              FromUtf8(item.first));
}

}  // namespace

namespace {

// Returns at the first failure without removing the staged indexes; SignChannel does that for all
// these returns. Nothing goes under a final name before PutStagedFilesInPlace at the end.
SignResult SignTree(const SignOptions& options, const SecretKey& key) {
    SignResult result;
    if (options.expiresDays < 1 || options.expiresDays > 3650) {
        result.error = L"--expires-days takes 1 to 3650";
        return result;
    }
    const std::wstring folder = ChannelFolder(options.outputRoot, options.channel);
    const std::wstring manifestPath = folder + ManifestFileName(options.channel);

    // The sequence only grows: past the one this tree was signed with before.
    const int64_t now = UtcNow();
    // An old manifest that is absent or does not parse counts as none, and the sequence then rests
    // on the clock or the caller's value alone.
    bool hasPrevious = false;
    uint64_t previous = 0;
    std::string old;
    SignedManifest oldManifest;
    if (ReadWholeFile(manifestPath, kMaxManifestBytes, &old) &&
        ParseSignedManifest(old, &oldManifest, nullptr)) {
        hasPrevious = true;
        previous = oldManifest.manifest.sequence;
    }
    uint64_t sequence = options.hasSequence ? options.sequence : static_cast<uint64_t>(now);
    // Equal counts as too low. If the last sequence was 1700000005 and the clock says 1700000000,
    // the automatic choice becomes 1700000006; the same 1700000000 given by the caller is refused
    // instead of being changed silently.
    if (hasPrevious && sequence <= previous) {
        if (options.hasSequence) {
            result.error = L"--sequence must be above the tree's last one, " + std::to_wstring(previous);
            return result;
        }
        sequence = previous + 1;
    }

    // Maps each index's final path to its temporary one, so that the tree is read with the new
    // indexes while the old ones are still being served.
    std::map<std::wstring, std::wstring> staged;
    for (const StagedFile& file : options.staged) staged[file.final] = file.temporary;
    PublishedTree tree;
    if (!ReadPublishedTree(folder, options.channel, &tree, &staged)) {
        result.error = L"no scratch folder in the system's temporary folder";
        return result;
    }
    if (!tree.faults.empty()) {
        result.faults = tree.faults;
        result.error = L"the tree has faults a client would fail on; not signed";
        return result;
    }
    // Tested on the final value, so a sequence raised to one past the previous manifest's is held
    // to the same margin as one given by the caller.
    if (sequence > static_cast<uint64_t>(now) + kSequenceMarginSeconds) {
        result.error = L"--sequence may be at most 366 days (in seconds) ahead of the publishing time";
        return result;
    }
    ChannelManifest manifest;
    manifest.format = options.severalSignatures ? kSeveralSignaturesFormat : kSingleSignatureFormat;
    manifest.channel = ToUtf8(options.channel);
    manifest.sequence = sequence;
    manifest.published = now;
    // Counted from the same `now` as `published`: 30 days give now + 2592000 seconds.
    manifest.expires = now + static_cast<int64_t>(options.expiresDays) * 86400;
    manifest.indexes = tree.indexes;
    manifest.files = tree.files;
    std::string bytes;
    if (!WriteSignedManifest(manifest, key, &bytes)) {
        result.error = L"signing failed";
        return result;
    }
    // The manifest goes in place right after the indexes it covers.
    std::vector<StagedFile> files = options.staged;
    // The order of this list matters: indexes first, then the manifest that covers them, then the
    // timestamp that names the manifest.
    files.push_back(StagedFile{manifestPath + L".qorpub-new", manifestPath});
    if (!WriteFileReplacing(files.back().temporary, bytes)) {
        result.error = L"cannot write " + files.back().temporary;
        return result;
    }
    if (options.timestampKey) {
        // The timestamp is made from the manifest bytes just written, parsed back, because it
        // needs the hash of the signed body and not only the fields.
        SignedManifest written;
        std::string timestamp;
        int64_t timestampExpires = 0;
        files.push_back(StagedFile{folder + TimestampFileName(options.channel) + L".qorpub-new",
                                   folder + TimestampFileName(options.channel)});
        if (!ParseSignedManifest(bytes, &written, nullptr) ||
            !SignedTimestampFor(written, *options.timestampKey, options.timestampHours, &timestamp,
                                &timestampExpires, &result.error) ||
            !WriteFileReplacing(files.back().temporary, timestamp)) {
            // SignedTimestampFor sets its own error; an empty one here means that the parse or the
            // write failed.
            if (result.error.empty()) result.error = L"cannot write " + files.back().temporary;
            // The last two entries are the temporary manifest and timestamp made here. The staged
            // indexes before them are left to SignChannel, which discards them on any failure.
            DiscardStagedFiles(std::vector<StagedFile>(files.end() - 2, files.end()));
            return result;
        }
    }
    if (!PutStagedFilesInPlace(files, &result.error)) return result;
    result.ok = true;
    result.sequence = sequence;
    result.expires = manifest.expires;
    result.indexes = manifest.indexes.size();
    result.files = manifest.files.size();
    // The manifest was written anew with this key only; signatures on the one it replaces are not
    // carried over, so further keys have to sign again.
    result.signatures = 1;
    return result;
}

}  // namespace

SignResult SignChannel(const SignOptions& options, const SecretKey& key) {
    SignResult result = SignTree(options, key);
    if (!result.ok) DiscardStagedFiles(options.staged);
    return result;
}

// Checks first and writes last: the manifest in place is replaced only after the extended text has
// been parsed again and its body compared with the one verified at the start.
SignResult AddSignature(const std::wstring& outputRoot, const std::wstring& channel, const SecretKey& key) {
    SignResult result;
    const VerifyReport report = VerifyChannel(outputRoot, channel, {});
    // Both tests are needed: VerifyChannel sets hasManifest even for a rejected manifest, as long
    // as it parses. An expired manifest is a fault too and gets no further signature.
    if (!report.faults.empty() || !report.hasManifest) {
        result.faults = report.faults;
        result.error = L"the tree or its manifest has faults; no signature added";
        return result;
    }
    const SignedManifest& m = report.manifest;
    if (m.manifest.format != kSeveralSignaturesFormat) {
        result.error =
            L"the manifest is of format 1, which holds one signature; sign the tree with "
            L"--several-signatures first";
        return result;
    }
    // A second line by the same key would add no distinct signer toward a threshold.
    for (const ManifestSignature& line : m.signatures)
        if (line.key == key.Public()) {
            result.error = L"this key has signed the manifest already";
            return result;
        }
    const std::wstring manifestPath = ChannelFolder(outputRoot, channel) + ManifestFileName(channel);
    std::string bytes, added;
    // The file is read a second time here, after VerifyChannel read it, so it may have been
    // replaced by a new publication in between.
    if (!ReadWholeFile(manifestPath, kMaxManifestBytes, &bytes) ||
        !AddManifestSignature(bytes, m, key, &added)) {
        result.error = L"signing failed";
        return result;
    }
    SignedManifest check;
    // Comparing bodies ties the new signature to the text that was checked against the tree; if
    // the bytes read just now hold another body, nothing is written.
    if (!ParseSignedManifest(added, &check, nullptr) || check.body != m.body) {
        result.error = L"the manifest changed while it was signed";
        return result;
    }
    if (!WriteFileReplacing(manifestPath, added)) {
        result.error = L"cannot write " + manifestPath;
        return result;
    }
    result.ok = true;
    result.sequence = m.manifest.sequence;
    result.expires = m.manifest.expires;
    result.indexes = m.manifest.indexes.size();
    result.files = m.manifest.files.size();
    // Counted from the parsed result, so the line just added is included; the other numbers come
    // from the unchanged body.
    result.signatures = check.signatures.size();
    return result;
}

VerifyReport VerifyChannel(const std::wstring& outputRoot, const std::wstring& channel,
                           const std::vector<PublicKey>& keys, unsigned threshold) {
    VerifyReport report;
    const std::wstring folder = ChannelFolder(outputRoot, channel);
    const std::wstring manifestName = ManifestFileName(channel);
    std::string bytes;
    // A missing manifest is a fault but does not end the check; the tree is still read below and
    // its own faults are reported.
    if (!ReadWholeFile(folder + manifestName, kMaxManifestBytes, &bytes)) {
        report.faults.push_back(L"no manifest: " + folder + manifestName);
    } else {
        ManifestExpectation expect;
        expect.channel = ToUtf8(channel);
        expect.now = UtcNow();
        expect.keys = keys;
        expect.threshold = threshold;
        report.pinned = !keys.empty();
        SignedManifest parsed;
        std::string why;
        if (!report.pinned && ParseSignedManifest(bytes, &parsed, &why)) {
            // Each line by the key it names; a line that does not verify with it is a fault.
            for (const ManifestSignature& line : parsed.signatures) expect.keys.push_back(line.key);
            // Without pinned keys, all distinct keys named must verify, whatever threshold the
            // caller passed. A manifest with lines from two keys needs 2, so one bad signature is
            // enough to fail it.
            expect.threshold = static_cast<unsigned>(DistinctKeys(expect.keys).size());
        }
        const ManifestVerdict verdict = CheckSignedManifest(bytes, expect, &report.manifest, &why);
        if (verdict == ManifestVerdict::kAccepted) {
            report.hasManifest = true;
        } else {
            report.faults.push_back(std::wstring(VerdictText(verdict)) + L": " + FromUtf8(why));
            // What the text says can still be compared with the tree, to show what else is wrong.
            report.hasManifest = ParseSignedManifest(bytes, &report.manifest, nullptr);
            // With pinned keys this lists which of the caller's keys did sign; otherwise it lists
            // which of the named keys verified. It shows how far a rejected manifest fell short.
            if (report.hasManifest) report.manifest.signers = VerifiedSigners(report.manifest, expect.keys);
        }
    }

    PublishedTree tree;
    if (!ReadPublishedTree(folder, channel, &tree)) {
        report.faults.push_back(L"no scratch folder in the system's temporary folder");
        return report;
    }
    report.faults.insert(report.faults.end(), tree.faults.begin(), tree.faults.end());
    // Skipped without a parsed manifest, since comparing with an empty one would report every file
    // in the tree as not listed.
    if (report.hasManifest) {
        Compare("index", tree.indexes, tree.named, report.manifest.manifest.indexes, &report.faults);
        Compare("file", tree.files, tree.named, report.manifest.manifest.files, &report.faults);
    }
    const std::string manifestFile = ToUtf8(manifestName);
    // Unnamed files are only listed, not counted as faults. The manifest is left out of the list
    // because it covers the indexes and files and does not name itself.
    for (const std::string& path : ListChannelFiles(folder))
        if (path != manifestFile && !tree.named.count(path)) report.unnamed.push_back(path);
    return report;
}

}  // namespace qor
