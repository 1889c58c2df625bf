#include "engine/ChannelDownload.h"

#include <windows.h>

#include "engine/ChannelTrust.h"
#include "engine/DownloadAttempts.h"
#include "engine/EntryFetch.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "foundation/progress/ProgressState.h"
#include "platform/PathSeparators.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

int Cancelled(const IndexEntry& entry) {
    WriteUpdateLog(L"升级已取消，未下载文件：%s", entry.localPath.c_str());
    return kStopRequestedResult;
}

// The update log's line for how an entry's fetch ended, and the channel's code: 0 when the entry
// has its staging copy. A patch has logged its own line, with its sizes.
int LogOutcome(const EntryFetchRequest& request, const EntryFetchResult& result) {
    const IndexEntry& entry = *request.entry;
    const int r = result.code;
    if (r == kStopRequestedResult) {
        ::DeleteFileW(request.stagingPath.c_str());
        return Cancelled(entry);
    }
    if (r != 0) {
        ::DeleteFileW(request.stagingPath.c_str());
        if (r == kSignedContentDiffersResult) {
            WriteUpdateLog(
                L"下载文件:%s 本地文件:%s "
                L"与频道签名清单不符（SHA-256或大小），签名验证失败，错误码：0x%08X",
                request.address.c_str(), entry.localPath.c_str(), static_cast<unsigned>(r));
        } else {
            WriteUpdateLog(L"下载文件:%s 本地文件:%s 失败，错误码%d", request.address.c_str(),
                           entry.localPath.c_str(), r);
        }
        return DownloadFailureCode(r);
    }
    if (result.by != FetchedBy::kPatch)
        WriteUpdateLog(L"下载文件:%s 本地文件:%s 成功", request.address.c_str(), entry.localPath.c_str());
    return 0;
}

}  // namespace

int DownloadChannelFiles(UpdateJob& job) {
    // Downloads take the channel's progress up to 0.9; without a channel record this one stands alone.
    ProgressState phase(job.progress, 0.9);
    // Read once per channel: the setting does not change while the channel downloads.
    const std::wstring channelBase = GetChannelBaseAddress(job.channel);
    TransferSession ownSession;
    TransferSession* session = job.session ? job.session : &ownSession;
    const EntryFetch fetch;
    const size_t m = job.entries.size();
    for (size_t i = 0; i < m; ++i) {
        IndexEntry& entry = job.entries[i];
        if (StopRequested()) return Cancelled(entry);
        ProgressState record(&phase, static_cast<double>(i + 1) / static_cast<double>(m));
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());

        EntryFetchRequest request;
        request.entry = &entry;
        request.channelBase = channelBase;
        request.address = channelBase + entry.serverFolder + entry.serverName;
        request.stagingPath = L"update\\" + LocalSeparators(entry.subPath) + entry.localPath;
        request.progress = &record;
        request.session = session;
        if (job.trust.Signed()) {
            request.signedContent = job.trust.File(entry.serverFolder + entry.serverName);
            if (!request.signedContent) {
                WriteUpdateLog(L"文件%s不在频道签名清单中，签名验证失败，错误码：0x%08X",
                               request.address.c_str(), static_cast<unsigned>(kSignedContentDiffersResult));
                return kSignedContentDiffersResult;
            }
        }

        const EntryFetchResult result = fetch.Run(request);
        const int r = LogOutcome(request, result);
        if (r != 0) return r;
        entry.stagingPath = request.stagingPath;
        WriteModuleLog(result.by == FetchedBy::kPatch ? L"Patched\n" : L"Downloaded\n");
        ReportProgress(&record, 1.0);
    }
    return 0;
}

}  // namespace qor
