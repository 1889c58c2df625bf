#include "engine/ChannelStaging.h"

#include <windows.h>

#include "engine/ChannelDownload.h"
#include "engine/ChannelTrust.h"
#include "engine/FreeSpace.h"
#include "engine/IndexWalk.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/log/LogWriter.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

constexpr int kPauseSlices = 10;  // of 100 ms

int WalkAndDownload(UpdateJob& job, bool manifestTaken) {
    int r = manifestTaken ? WalkChannelIndex(job) : FetchChannelIndex(job);
    if (r == 0) r = CheckChannelFreeSpace(job);
    if (r == 0) r = DownloadChannelFiles(job);
    return r;
}

}  // namespace

int StageChannel(UpdateJob& job) {
    const int r = WalkAndDownload(job, false);
    if (r != kSignedContentDiffersResult || !job.trust.Signed()) return r;
    // The manifest and what it covers may come from either side of a publication: ask once more,
    // without the kept copy's validators. Only a newer valid manifest earns a second walk.
    WriteUpdateLog(L"频道%s的索引或文件与本次获取的签名清单不符，可能正在发布新版本，重新获取签名清单",
                   job.channel.c_str());
    // A publication puts its indexes and manifest in place in one burst of renames, which a busy
    // server may take a while over: ask once it is surely over.
    for (int i = 0; i < kPauseSlices && !StopRequested(); ++i) ::Sleep(100);
    if (StopRequested()) return kStopRequestedResult;
    TransferSession ownSession;
    ChannelTrust again;
    const int m = FetchChannelManifest(job.channel, job.releaseKeys, &again,
                                       job.session ? job.session : &ownSession, true);
    if (m < 0) return m;
    if (again.Sequence() <= job.trust.Sequence()) {
        WriteUpdateLog(L"重新获取的频道%s签名清单没有更新，签名验证失败，错误码：0x%08X", job.channel.c_str(),
                       static_cast<unsigned>(r));
        return r;
    }
    WriteUpdateLog(L"频道%s已有更新的签名清单（序号%I64u），重新开始升级该频道", job.channel.c_str(),
                   static_cast<unsigned long long>(again.Sequence()));
    job.trust = again;
    return WalkAndDownload(job, true);
}

}  // namespace qor
