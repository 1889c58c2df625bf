#include "engine/WholeFileFetch.h"

#include <windows.h>

#include "engine/DownloadAttempts.h"
#include "engine/IndexEntry.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "transfer/HttpTransfer.h"
#include "transfer/InflatingWebFile.h"

namespace qor {

int DownloadEntryFile(const std::string& address, const std::wstring& stagingPath,
                      const std::wstring& expected, ProgressState* progress,
                      const ManifestItem* signedContent, TransferSession* session, uint64_t maxPackedBytes) {
    CInflatingWebFile file;
    file.path = stagingPath;
    file.progress = progress;
    file.cancelFlag = StopFlag();
    file.withSha256 = signedContent != nullptr;
    file.maxUnpacked = GetMaxFileBytes();
    TransferOptions options;
    options.session = session;
    options.maxBodyBytes = maxPackedBytes;
    const std::wstring name = NameOfPath(stagingPath);
    const int result = RunDownloadAttempts(progress, [&](bool* last) {
        int r = HttpTransfer(address.c_str(), &file, options);
        // In a signed channel the bound follows from the signed size: a longer stream is not the file.
        if (r == kBodyTooLargeResult && signedContent) {
            *last = true;
            return kSignedContentDiffersResult;
        }
        // The target refused a body that is not the file (past the unpacking limit, or not a zlib
        // stream and longer than an error page): that is bad data, not a failed write.
        if (r == CURLE_WRITE_ERROR && file.BadData()) return kBadDownloadCode;
        if (r != 0) return r;
        std::wstring check;
        if (!file.CheckValue(name.c_str(), &check) || !AsciiFoldEqual(check, expected))
            return kBadDownloadCode;
        if (signedContent) {
            ManifestItem found;
            file.Content(&found.sha256, &found.size);
            if (!(found == *signedContent)) {
                *last = true;
                return kSignedContentDiffersResult;
            }
        }
        return 0;
    });
    if (result != 0) ::DeleteFileW(stagingPath.c_str());
    return result;
}

uint64_t EntryStreamBound(const IndexEntry& entry, const ManifestItem* signedContent) {
    const uint64_t limit = GetMaxFileBytes();
    uint64_t bound =
        MaxPackedSize(signedContent && signedContent->size < limit ? signedContent->size : limit);
    if (entry.serverFileSize != 0 && entry.serverFileSize < bound) bound = entry.serverFileSize;
    return bound;
}

FetchStep WholeFileFetch::Fetch(const EntryFetchRequest& request) {
    // File addresses go out in the ANSI code page, as the server's file names are read.
    const int r = DownloadEntryFile(ToAnsi(request.address), request.stagingPath, request.entry->serverName,
                                    request.progress, request.signedContent, request.session,
                                    EntryStreamBound(*request.entry, request.signedContent));
    return r == 0 ? FetchStep::Done() : FetchStep::Failed(r);
}

}  // namespace qor
