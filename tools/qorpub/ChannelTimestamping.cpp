#include "tools/qorpub/ChannelTimestamping.h"

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ChannelTimestamp.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/PublishedTree.h"

namespace qor {

TimestampResult TimestampChannel(const std::wstring& outputRoot, const std::wstring& channel,
                                 const SecretKey& key, int expiresHours) {
    TimestampResult result;
    if (expiresHours < 1 || expiresHours > kMaxTimestampHours) {
        result.error = L"--expires-hours takes 1 to " + std::to_wstring(kMaxTimestampHours);
        return result;
    }
    const std::wstring folder = ChannelFolder(outputRoot, channel);
    const std::wstring manifestPath = folder + ManifestFileName(channel);
    std::string bytes, error;
    SignedManifest manifest;
    if (!ReadWholeFile(manifestPath, 64u * 1024 * 1024, &bytes) ||
        !ParseSignedManifest(bytes, &manifest, &error)) {
        result.error = L"no well-formed manifest to name: " + manifestPath + L" " + FromUtf8(error);
        return result;
    }
    ChannelTimestamp timestamp;
    timestamp.channel = ToUtf8(channel);
    timestamp.manifest = Sha256OfBytes(bytes);
    timestamp.sequence = manifest.manifest.sequence;
    timestamp.issued = UtcNow();
    timestamp.expires = timestamp.issued + static_cast<int64_t>(expiresHours) * 3600;
    if (timestamp.issued >= manifest.manifest.expires) {
        result.error = L"the manifest has expired; sign the channel again first";
        return result;
    }
    std::string text;
    if (!WriteSignedTimestamp(timestamp, key, &text)) {
        result.error = L"signing failed";
        return result;
    }
    const std::wstring path = folder + TimestampFileName(channel);
    if (!WriteFileReplacing(path, text)) {
        result.error = L"cannot write " + path;
        return result;
    }
    result.ok = true;
    result.sequence = timestamp.sequence;
    result.expires = timestamp.expires;
    return result;
}

}  // namespace qor
