#include "engine/IndexFileDownload.h"

#include <windows.h>

#include "engine/DownloadAttempts.h"
#include "engine/StagingCopy.h"
#include "engine/StopRequest.h"
#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "foundation/progress/ProgressState.h"
#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/PathFolders.h"
#include "transfer/QorWebFile.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

bool RawIsAsSigned(const std::wstring& rawPath, const ManifestItem& served) {
    ManifestItem found;
    return Sha256OfFile(rawPath, &found.sha256, &found.size) && found == served;
}

}  // namespace

int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress, const SignedBytes& signedBytes,
                      TransferSession* session) {
    if (signedBytes.served) {
        // A signed index is read only from bytes that match the manifest, never from an older text.
        if (RawIsAsSigned(rawPath, *signedBytes.served) && UnpackFile(rawPath.c_str(), target.c_str()) &&
            (!expected || CopyHasCheck(target, *expected))) {
            ReportProgress(progress, 1.0);
            return 0;
        }
    } else if (expected) {
        // A target that is missing cannot be read: no separate look for it first.
        const StagingCopy copy = CheckStagingCopy(target, *expected, signedBytes.content);
        if (copy == StagingCopy::kNotAsSigned) return kSignedContentDiffersResult;
        if (copy == StagingCopy::kCurrent) {
            ReportProgress(progress, 1.0);
            return 0;
        }
    }
    CreatePathFolders(target);  // the raw copy's folders are made by the download target itself
    CQorWebFile file;
    file.path = rawPath;
    file.progress = progress;
    file.cancelFlag = StopFlag();
    TransferOptions options;
    options.session = session;
    // A signed index is exactly its signed size; any other is one the unpacking limit allows.
    options.maxBodyBytes = signedBytes.served ? signedBytes.served->size : kMaxPackedSize;
    const int result = RunDownloadAttempts(progress, [&](bool* last) {
        const int r = HttpTransfer(address.c_str(), &file, options);
        // Longer than its signed size: not the signed bytes, however it goes on.
        if (r == kBodyTooLargeResult && signedBytes.served) {
            *last = true;
            return kSignedContentDiffersResult;
        }
        if (r != 0) return r;
        // The server sent what it sent; asking again would not make it the signed bytes.
        if (signedBytes.served && !RawIsAsSigned(rawPath, *signedBytes.served)) {
            *last = true;
            return kSignedContentDiffersResult;
        }
        if (!UnpackFile(rawPath.c_str(), target.c_str())) return kBadDownloadCode;
        if (expected && signedBytes.content) {
            const CopyContent content = ReadCopyContent(target, *expected, *signedBytes.content);
            if (content == CopyContent::kOtherDigest) {
                *last = true;
                return kSignedContentDiffersResult;
            }
            if (content != CopyContent::kAsSigned) return kBadDownloadCode;
        } else if (expected && !CopyHasCheck(target, *expected)) {
            return kBadDownloadCode;
        }
        return 0;
    });
    // Nothing of a body that was refused stays: the raw copy is only worth keeping as signed.
    if (result != 0) ::DeleteFileW(rawPath.c_str());
    return result;
}

}  // namespace qor
