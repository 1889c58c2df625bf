#include "engine/WholeFileFetch.h"

#include <windows.h>

#include "engine/DownloadAttempts.h"
#include "engine/IndexEntry.h"
#include "engine/PartialCopy.h"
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
                      const ManifestItem* signedContent, TransferSession* session, uint64_t maxPackedBytes,
                      const std::wstring& keptName) {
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
    PartialCopy kept(file, keptName.empty() ? std::wstring() : PartialCopyPath(stagingPath, keptName));
    const int result = RunDownloadAttempts(
        progress,
        [&](bool* last) {
            int r = 0;
            if (keptName.empty()) {
                r = HttpTransfer(address.c_str(), &file, options);
            } else {
                r = kept.TransferRest(address, options, [&file] { return file.Complete(); });
                // Bytes that are not the file: start over.
                if (r == CURLE_WRITE_ERROR && file.BadData()) kept.Drop();
            }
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
            if (!file.CheckValue(name.c_str(), &check) || !AsciiFoldEqual(check, expected)) {
                kept.Drop();
                return kBadDownloadCode;
            }
            if (signedContent) {
                ManifestItem found;
                file.Content(&found.sha256, &found.size);
                if (!(found == *signedContent)) {
                    *last = true;
                    return kSignedContentDiffersResult;
                }
            }
            return 0;
        },
        keptName.empty() ? std::function<uint64_t()>() : [&kept] { return kept.Kept(); });
    if (result != 0) ::DeleteFileW(stagingPath.c_str());
    // Kept for the next run only while it can still become the file.
    if (result == 0 || result == kSignedContentDiffersResult || result == kBodyTooLargeResult) kept.Drop();
    return result;
}

uint64_t EntryStreamBound(const IndexEntry& entry, const ManifestItem* signedContent) {
    const uint64_t limit = GetMaxFileBytes();
    uint64_t bound =
        MaxPackedSize(signedContent && signedContent->size < limit ? signedContent->size : limit);
    if (entry.serverFileSize != 0 && entry.serverFileSize < bound) bound = entry.serverFileSize;
    return bound;
}

bool WorthResuming(const IndexEntry& entry, const ManifestItem* signedContent) {
    if (entry.serverFileSize) return entry.serverFileSize >= kResumableStreamBytes;
    return signedContent && signedContent->size >= kResumableStreamBytes;
}

FetchStep FetchEntryStream(const EntryFetchRequest& request, bool keep) {
    // File addresses go out in the ANSI code page, as the server's file names are read.
    const int r = DownloadEntryFile(ToAnsi(request.address), request.stagingPath, request.entry->serverName,
                                    request.progress, request.signedContent, request.session,
                                    EntryStreamBound(*request.entry, request.signedContent),
                                    keep ? request.entry->serverName : std::wstring());
    return r == 0 ? FetchStep::Done() : FetchStep::Failed(r);
}

FetchStep WholeFileFetch::Fetch(const EntryFetchRequest& request) {
    return FetchEntryStream(request, WorthResuming(*request.entry, request.signedContent));
}

}  // namespace qor
