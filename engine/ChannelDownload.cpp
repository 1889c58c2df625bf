#include "engine/ChannelDownload.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/ApplyFiles.h"
#include "engine/ChannelTrust.h"
#include "engine/DownloadAttempts.h"
#include "engine/EntryFetch.h"
#include "engine/FetchBatch.h"
#include "engine/KeptWorkers.h"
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

// After the log line of a fetched entry: the module log's end of its line, the job's record.
void TakeFetched(IndexEntry& entry, const EntryFetchRequest& request, const EntryFetchResult& result) {
    entry.stagingPath = request.stagingPath;
    WriteModuleLog(result.by == FetchedBy::kPatch ? L"Patched\n" : L"Downloaded\n");
}

// The request of entry `entry` in the channel; false (logged) for an entry a signed channel's
// manifest does not list.
bool MakeRequest(UpdateJob& job, IndexEntry& entry, const std::wstring& channelBase,
                 EntryFetchRequest* request) {
    request->entry = &entry;
    request->channelBase = channelBase;
    request->address = channelBase + entry.serverFolder + entry.serverName;
    request->stagingPath = L"update\\" + LocalSeparators(entry.subPath) + entry.localPath;
    if (!job.trust.Signed()) return true;
    request->signedContent = job.trust.File(entry.serverFolder + entry.serverName);
    if (request->signedContent) return true;
    WriteUpdateLog(L"文件%s不在频道签名清单中，签名验证失败，错误码：0x%08X", request->address.c_str(),
                   static_cast<unsigned>(kSignedContentDiffersResult));
    return false;
}

// One entry after the other on the job's thread.
int DownloadOneByOne(UpdateJob& job, const std::wstring& channelBase, ProgressState& phase,
                     TransferSession* session) {
    const EntryFetch fetch;
    const size_t m = job.entries.size();
    for (size_t i = 0; i < m; ++i) {
        IndexEntry& entry = job.entries[i];
        if (StopRequested()) return Cancelled(entry);
        ProgressState record(&phase, static_cast<double>(i + 1) / static_cast<double>(m));
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());
        EntryFetchRequest request;
        if (!MakeRequest(job, entry, channelBase, &request)) return kSignedContentDiffersResult;
        request.progress = &record;
        request.session = session;
        const EntryFetchResult result = fetch.Run(request);
        const int r = LogOutcome(request, result);
        if (r != 0) return r;
        TakeFetched(entry, request, result);
        ReportProgress(&record, 1.0);
    }
    return 0;
}

// One entry's fetch in a batch: what it was asked and how it ended.
struct EntrySlot {
    EntryFetchRequest request;
    EntryFetchResult result;
};

// Once the workers have stopped: a transfer that was cancelled or failed leaves no staging copy
// behind. Verified copies stay for the next run, and entries no worker reached are left as they were.
void DropUnfinished(const FetchTasks& tasks, const std::vector<EntrySlot>& slots, size_t from) {
    for (size_t i = from; i < slots.size(); ++i)
        if (tasks[i]->started && (!tasks[i]->done || slots[i].result.code != 0))
            ::DeleteFileW(slots[i].request.stagingPath.c_str());
}

int DownloadTogether(UpdateJob& job, const std::wstring& channelBase, ProgressState& phase,
                     TransferSession* session, size_t connections) {
    const size_t m = job.entries.size();
    // Entries up to the first that a signed channel's manifest does not list: that one fails the
    // channel once its turn comes, its line after the lines of the entries before it.
    std::vector<EntrySlot> slots;
    slots.reserve(m);
    LogHold unlistedLine;
    size_t listed = 0;
    for (; listed < m; ++listed) {
        EntrySlot slot;
        ScopedLogHold held(&unlistedLine);
        if (!MakeRequest(job, job.entries[listed], channelBase, &slot.request)) break;
        slots.push_back(std::move(slot));
    }
    // The entries' fetches, each on whichever worker takes it.
    const EntryFetch fetch;
    FetchTasks tasks;
    for (EntrySlot& slot : slots) {
        auto task = std::make_unique<FetchTask>();
        FetchTask* own = task.get();
        task->run = [&fetch, &slot, own](TransferSession* worker) {
            slot.request.session = worker;
            slot.request.progress = &own->record;
            slot.result = fetch.Run(slot.request);
        };
        tasks.push_back(std::move(task));
    }

    // The job's own handle and those of the other workers, kept for the job's later channels.
    KeptWorkers ownWorkers(connections);
    KeptWorkers& kept = job.workers ? *job.workers : ownWorkers;
    const size_t workers = std::min(connections, slots.size());
    std::vector<TransferSession*> sessions{session};
    for (TransferSession* other : kept.Sessions(workers - 1)) sessions.push_back(other);
    FetchBatch batch(tasks, std::move(sessions), kept);
    batch.Start();
    for (size_t i = 0; i < m; ++i) {
        IndexEntry& entry = job.entries[i];
        if (StopRequested()) {
            batch.Stop();
            DropUnfinished(tasks, slots, i);
            return Cancelled(entry);
        }
        WriteModuleLog(L" %-60s ", entry.localPath.c_str());
        if (i == listed) {
            batch.Stop();
            unlistedLine.WriteOut();
            return kSignedContentDiffersResult;
        }
        const double end = static_cast<double>(i + 1) / static_cast<double>(m);
        batch.Await(i, &phase, static_cast<double>(i) / static_cast<double>(m), end);
        EntrySlot& slot = slots[i];
        tasks[i]->log.WriteOut();
        const int r = LogOutcome(slot.request, slot.result);
        if (r != 0) {
            batch.Stop();
            DropUnfinished(tasks, slots, i + 1);
            return r;
        }
        TakeFetched(entry, slot.request, slot.result);
        // The job thread would only wait for the next entry: the copy applying needs is made now.
        MakePendingCopy(entry);
        batch.ShowProgress(phase, end);
    }
    return 0;
}

}  // namespace

int DownloadChannelFiles(UpdateJob& job) {
    // Downloads take the channel's progress up to 0.9; without a channel record this one stands alone.
    ProgressState phase(job.progress, 0.9);
    // Read once per channel: the settings do not change while the channel downloads.
    const std::wstring channelBase = GetChannelBaseAddress(job.channel);
    const int connections = GetConnectionCount();
    TransferSession ownSession;
    TransferSession* session = job.session ? job.session : &ownSession;
    if (connections <= 1 || job.entries.size() <= 1)
        return DownloadOneByOne(job, channelBase, phase, session);
    const int r = DownloadTogether(job, channelBase, phase, session, static_cast<size_t>(connections));
    // A channel that is not applied leaves nothing beside the program's files.
    if (r != 0) DropPendingCopies(job.entries);
    return r;
}

}  // namespace qor
