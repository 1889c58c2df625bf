/*
 * Makes the short-lived signed statement of which manifest a channel currently has.
 * SignedTimestampFor builds the text from a parsed manifest and writes no file, so SignTree can
 * use it for a manifest not yet in place, while TimestampChannel applies it to the manifest in the
 * tree and writes the result.
 */
#include "tools/qorpub/ChannelTimestamping.h"

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ChannelTimestamp.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/PublishedTree.h"

namespace qor {

bool SignedTimestampFor(const SignedManifest& manifest, const SecretKey& key, int expiresHours,
                        std::string* text, int64_t* expires, std::wstring* error) {
    if (expiresHours < 1 || expiresHours > kMaxTimestampHours) {
        *error = L"--expires-hours takes 1 to " + std::to_wstring(kMaxTimestampHours);
        return false;
    }
    ChannelTimestamp timestamp;
    timestamp.channel = manifest.manifest.channel;
    // The hash covers the body without the signature lines, so a signature added later by
    // AddSignature leaves this timestamp matching.
    timestamp.manifest = Sha256OfBytes(manifest.body);
    timestamp.sequence = manifest.manifest.sequence;
    timestamp.issued = UtcNow();
    timestamp.expires = timestamp.issued + static_cast<int64_t>(expiresHours) * 3600;
    // The very second of expiry counts as expired. Only the moment of issue is compared; the
    // timestamp's own expiry may lie past the manifest's.
    if (timestamp.issued >= manifest.manifest.expires) {
        *error = L"the manifest has expired; sign the channel again first";
        return false;
    }
    if (!WriteSignedTimestamp(timestamp, key, text)) {
        *error = L"signing the timestamp failed";
        return false;
    }
    *expires = timestamp.expires;
    return true;
}

TimestampResult TimestampChannel(const std::wstring& outputRoot, const std::wstring& channel,
                                 const SecretKey& key, int expiresHours) {
    TimestampResult result;
    const std::wstring folder = ChannelFolder(outputRoot, channel);
    const std::wstring manifestPath = folder + ManifestFileName(channel);
    std::string bytes, error, text;
    SignedManifest manifest;
    if (!ReadWholeFile(manifestPath, 64u * 1024 * 1024, &bytes) ||
        !ParseSignedManifest(bytes, &manifest, &error)) {
        result.error = L"no well-formed manifest to name: " + manifestPath + L" " + FromUtf8(error);
        return result;
    }
    // Every refusal returns before the write, so the timestamp in place stays as it was.
    if (!SignedTimestampFor(manifest, key, expiresHours, &text, &result.expires, &result.error))
        return result;
    const std::wstring path = folder + TimestampFileName(channel);
    if (!WriteFileReplacing(path, text)) {
        result.error = L"cannot write " + path;
        return result;
    }
    result.ok = true;
    result.sequence = manifest.manifest.sequence;
    return result;
}

}  // namespace qor
