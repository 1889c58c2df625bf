/*
 * Downloads index files and a channel's entry files, and accepts them only after comparing their
 * content with the expected check value and, where a manifest item is given, its SHA-256 and size.
 * DownloadChannelFiles goes through the job's entries: it reuses a staged copy that is already
 * right, else tries a patch, else fetches the whole file. The transfers share RunDownloadAttempts,
 * which handles retries, progress and stop requests. Bad data is worth another attempt, whereas
 * content that contradicts the manifest ends the attempts at once. The first failing entry ends
 * the channel.
 */
#include "engine/FileDownload.h"

#include <windows.h>

#include "engine/ChannelTrust.h"
#include "engine/PatchDownload.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/progress/ProgressState.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/InflatingWebFile.h"
#include "transfer/PathFolders.h"
#include "transfer/QorWebFile.h"
#include "transfer/TransferSession.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

bool TargetHasCheck(const std::wstring& target, const std::wstring& expected) {
    std::wstring value;
    if (!ComputeFileCheck(target, NameOfPath(target).c_str(), value)) return false;
    // The check value is written in lower case; servers may send upper case.
    return AsciiFoldEqual(value, expected);
}

// The outcomes lead to different actions: missing or with another check value means the file is
// fetched again, while the right check value with another digest or size is final. kMissing also
// covers a file that cannot be read.
enum class Content { kMissing, kOtherCheck, kOtherDigest, kAsSigned };

// The check value and, in the same read, the signed digest and size.
Content TargetContent(const std::wstring& target, const std::wstring& expected,
                      const ManifestItem& signedItem) {
    std::wstring value;
    ManifestItem found;
    if (!ComputeFileCheck(target, NameOfPath(target).c_str(), value, &found.sha256, &found.size))
        return Content::kMissing;
    // The check value is compared first, so kOtherDigest implies that it matched.
    if (!AsciiFoldEqual(value, expected)) return Content::kOtherCheck;
    return found == signedItem ? Content::kAsSigned : Content::kOtherDigest;
}

// This looks at the raw bytes as served, before unpacking; a file that cannot be read counts as
// different.
bool RawIsAsSigned(const std::wstring& rawPath, const ManifestItem& served) {
    ManifestItem found;
    return Sha256OfFile(rawPath, &found.sha256, &found.size) && found == served;
}

}  // namespace

// The attempt returns 0 for success and sets *last when repeating it is pointless. Each attempt
// starts with progress 0 and last false.
int RunDownloadAttempts(ProgressState* progress, const std::function<int(bool* last)>& attempt) {
    int r = 0;
    for (int i = 0; i < kDownloadAttempts; ++i) {
        if (StopRequested()) return kStopRequestedResult;  // a cancelled transfer is not retried
        ReportProgress(progress, 0.0);
        bool last = false;
        r = attempt(&last);
        // A transfer ended by a stop request is the stop, whichever attempt it was.
        if (r != 0 && StopRequested()) return kStopRequestedResult;
        // A success stands even if a stop was requested while it ran; the stop is then noticed by
        // the next check.
        if (r == 0 || last) return r;
    }
    return r;
}

// Sets the top bit of a positive code so that failures are negative: 89 (0x59) becomes 0x80000059.
// Codes already negative pass unchanged. Not meant for 0, which would come out as 0x80000000.
int DownloadFailureCode(int result) {
    return result < 0 ? result : static_cast<int>(0x80000000u | static_cast<unsigned>(result));
}

int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress, const SignedBytes& signedBytes,
                      TransferSession* session) {
    // With a served item, the raw file from an earlier run is unpacked again even if the target
    // exists. If it does not match, does not unpack or gives the wrong check value, the download
    // below follows.
    if (signedBytes.served) {
        // A signed index is read only from bytes that match the manifest, never from an older text.
        if (RawIsAsSigned(rawPath, *signedBytes.served) && UnpackFile(rawPath.c_str(), target.c_str()) &&
            (!expected || TargetHasCheck(target, *expected))) {
            ReportProgress(progress, 1.0);
            return 0;
        }
    } else if (expected) {
        // A target that is missing cannot be read: no separate look for it first.
        const StagingCopy copy = CheckStagingCopy(target, *expected, signedBytes.content);
        // Ends before any request is made: the target has the expected check value, but not the
        // signed digest or size.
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
    return RunDownloadAttempts(progress, [&](bool* last) {
        const int r = HttpTransfer(address.c_str(), &file, options);
        if (r != 0) return r;
        // The server sent what it sent; asking again would not make it the signed bytes.
        if (signedBytes.served && !RawIsAsSigned(rawPath, *signedBytes.served)) {
            *last = true;
            return kSignedContentDiffersResult;
        }
        // Unpacking comes after the comparison with the manifest, so bytes that differ from the
        // served item never reach the target.
        if (!UnpackFile(rawPath.c_str(), target.c_str())) return kBadDownloadCode;
        // The signed content is compared only together with an expected check value. A wrong check
        // value is taken for a damaged transfer and retried.
        if (expected && signedBytes.content) {
            const Content content = TargetContent(target, *expected, *signedBytes.content);
            if (content == Content::kOtherDigest) {
                *last = true;
                return kSignedContentDiffersResult;
            }
            if (content != Content::kAsSigned) return kBadDownloadCode;
        } else if (expected && !TargetHasCheck(target, *expected)) {
            return kBadDownloadCode;
        }
        return 0;
    });
}

// Without a signed item the check value alone decides, and kNotAsSigned cannot occur.
StagingCopy CheckStagingCopy(const std::wstring& stagingPath, const std::wstring& expected,
                             const ManifestItem* signedContent) {
    if (signedContent) {
        switch (TargetContent(stagingPath, expected, *signedContent)) {
            case Content::kAsSigned:
                return StagingCopy::kCurrent;
            case Content::kOtherDigest:
                return StagingCopy::kNotAsSigned;
            // Missing, unreadable and different files are treated alike, since each calls for a
            // new download.
            default:
                return StagingCopy::kMissingOrOther;
        }
    }
    return TargetHasCheck(stagingPath, expected) ? StagingCopy::kCurrent : StagingCopy::kMissingOrOther;
}

// Unlike DownloadAndUnpack, this keeps no raw file: the body is inflated into stagingPath as it
// arrives, and the download target itself supplies the check value and digest.
int DownloadEntryFile(const std::string& address, const std::wstring& stagingPath,
                      const std::wstring& expected, ProgressState* progress,
                      const ManifestItem* signedContent, TransferSession* session) {
    CInflatingWebFile file;
    file.path = stagingPath;
    file.progress = progress;
    file.cancelFlag = StopFlag();
    // The digest is requested before the transfer, and only when there is a signed item to compare
    // it with.
    file.withSha256 = signedContent != nullptr;
    TransferOptions options;
    options.session = session;
    const std::wstring name = NameOfPath(stagingPath);
    return RunDownloadAttempts(progress, [&](bool* last) {
        int r = HttpTransfer(address.c_str(), &file, options);
        // The target refused a body that is not the file (past the unpacking limit, or not a zlib
        // stream and longer than an error page): that is bad data, not a failed write.
        if (r == CURLE_WRITE_ERROR && file.BadData()) return kBadDownloadCode;
        if (r != 0) return r;
        std::wstring check;
        // The check value comes before the digest, so a damaged body is retried and only one with
        // the right check value can end the attempts as not signed.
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
}

int DownloadChannelFiles(UpdateJob& job) {
    // Downloads take the channel's progress up to 0.9; without a channel record this one stands alone.
    ProgressState phase(job.progress, 0.9);
    // Read once per channel: the setting does not change while the channel downloads.
    const std::wstring channelBase = GetChannelBaseAddress(job.channel);
    TransferSession ownSession;
    // A session of the job's own is preferred; otherwise the local one, declared outside the loop,
    // serves all entries of this call.
    TransferSession* session = job.session ? job.session : &ownSession;
    const size_t m = job.entries.size();
    for (size_t i = 0; i < m; ++i) {
        IndexEntry& entry = job.entries[i];
        if (StopRequested()) {
            WriteUpdateLog(L"升级已取消，未下载文件：%s", entry.localPath.c_str());
            return kStopRequestedResult;
        }
        // Each entry's record ends at its share of the phase: with 4 entries at 0.25, 0.5, 0.75
        // and 1.0. The loop body runs only if m is at least 1, so the division is defined.
        ProgressState record(&phase, static_cast<double>(i + 1) / static_cast<double>(m));
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());

        const std::wstring address = channelBase + entry.serverFolder + entry.serverName;
        const std::wstring stagingPath = L"update\\" + LocalSeparators(entry.subPath) + entry.localPath;

        const ManifestItem* signedContent = nullptr;
        if (job.trust.Signed()) {
            signedContent = job.trust.File(entry.serverFolder + entry.serverName);
            // An unlisted file has to stop here: a null signedContent passed on would make the
            // calls below compare the check value alone.
            if (!signedContent) {
                WriteUpdateLog(L"文件%s不在频道签名清单中，签名验证失败，错误码：0x%08X", address.c_str(),
                               static_cast<unsigned>(kSignedContentDiffersResult));
                return kSignedContentDiffersResult;
            }
        }
        int r = 0;
        PatchOutcome patch = PatchOutcome::kNotTried;
        // The entry's server name doubles as the expected check value of its content.
        switch (CheckStagingCopy(stagingPath, entry.serverName, signedContent)) {
            case StagingCopy::kCurrent:
                ReportProgress(&record, 1.0);
                break;
            case StagingCopy::kNotAsSigned:
                r = kSignedContentDiffersResult;
                break;
            case StagingCopy::kMissingOrOther:
                // The full download runs unless the patch succeeded, and r stays 0 if it did. A
                // stop during the patch needs no case of its own, because RunDownloadAttempts
                // looks for it before its first request.
                patch = DownloadByPatch(entry, channelBase, stagingPath, &record, signedContent, session);
                if (patch != PatchOutcome::kPatched)
                    r = DownloadEntryFile(ToAnsi(address), stagingPath, entry.serverName, &record,
                                          signedContent, session);
                break;
        }
        // The staged file of the interrupted entry is removed; entries finished earlier keep
        // theirs, so a later run can find them current.
        if (r == kStopRequestedResult) {
            ::DeleteFileW(stagingPath.c_str());
            WriteUpdateLog(L"升级已取消，未下载文件：%s", entry.localPath.c_str());
            return kStopRequestedResult;
        }
        // The staged file is deleted for a signature mismatch too. Otherwise the next run would
        // find the same copy and fail again without downloading.
        if (r != 0) {
            ::DeleteFileW(stagingPath.c_str());
            if (r == kSignedContentDiffersResult) {
                WriteUpdateLog(
                    L"下载文件:%s 本地文件:%s "
                    L"与频道签名清单不符（SHA-256或大小），签名验证失败，错误码：0x%08X",
                    address.c_str(), entry.localPath.c_str(), static_cast<unsigned>(r));
            } else {
                WriteUpdateLog(L"下载文件:%s 本地文件:%s 失败，错误码%d", address.c_str(),
                               entry.localPath.c_str(), r);
            }
            return DownloadFailureCode(r);
        }
        // This line is also written for a copy that was already current, since patch is then still
        // kNotTried. A patched file gets only the module log's word below.
        if (patch != PatchOutcome::kPatched)
            WriteUpdateLog(L"下载文件:%s 本地文件:%s 成功", address.c_str(), entry.localPath.c_str());
        // Set only after the staged file was accepted, so an entry that failed or was not reached
        // does not get a path here.
        entry.stagingPath = stagingPath;
        WriteModuleLog(patch == PatchOutcome::kPatched ? L"Patched\n" : L"Downloaded\n");
        ReportProgress(&record, 1.0);
    }
    return 0;
}

}  // namespace qor
