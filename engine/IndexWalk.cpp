#include "engine/IndexWalk.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/ChannelTrust.h"
#include "engine/KeySetRotation.h"
#include "engine/ConditionalFetch.h"
#include "engine/DownloadAttempts.h"
#include "engine/IndexFileDownload.h"
#include "engine/IndexEntries.h"
#include "engine/KeptWorkers.h"
#include "engine/StopRequest.h"
#include "engine/SubIndexPrefetch.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateServer.h"
#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"
#include "foundation/progress/ProgressState.h"
#include "index/IndexTreeBounds.h"
#include "index/SafeName.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

std::atomic<unsigned long> g_indexBudget{IndexWalkBudget().indexes};
std::atomic<unsigned long> g_entryBudget{IndexWalkBudget().entries};

// One spelling for every way of naming the same folder: components split on either separator,
// empty and "." components dropped, trailing dots and blanks cut (the system ignores them) and the
// letters folded to upper case, joined with "/".
std::wstring FolderKey(const std::wstring& path) {
    std::wstring key, part;
    for (size_t i = 0; i <= path.size(); ++i) {
        const wchar_t c = i < path.size() ? path[i] : L'/';
        if (c != L'/' && c != L'\\') {
            part += c;
            continue;
        }
        while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
        if (!part.empty()) {
            ::CharUpperBuffW(&part[0], static_cast<DWORD>(part.size()));
            key += part + L'/';
        }
        part.clear();
    }
    return key;
}

// Sub-index i of a branch's info section: its path p<i> and check value m<i>; false when either is
// missing or empty (the pair is skipped).
bool SubIndexKeys(const ZUIni::SectionHandle& info, unsigned long i, std::wstring* p, std::wstring* m) {
    const std::wstring number = std::to_wstring(i);
    *p = info.HasKey(L"p" + number) ? info.Key(L"p" + number).GetString() : std::wstring();
    *m = info.HasKey(L"m" + number) ? info.Key(L"m" + number).GetString() : std::wstring();
    return !p->empty() && !m->empty();
}

bool OverBudget(const ChannelWalk& walk, const std::wstring& remote) {
    const unsigned long indexes = g_indexBudget.load(), entries = g_entryBudget.load();
    if (walk.indexes <= indexes && walk.entries <= entries) return false;
    WriteUpdateLog(L"升级信息文件%s超出限额（最多%lu个索引文件、%lu个索引项），已停止", remote.c_str(),
                   indexes, entries);
    return true;
}

}  // namespace

void SetIndexWalkBudgetForTesting(const IndexWalkBudget& budget) {
    g_indexBudget.store(budget.indexes);
    g_entryBudget.store(budget.entries);
}

namespace {

// The sub-indexes of the branch `index` that its walk will fetch, in its order, to be fetched ahead
// of it. Only those the walk reaches with a fetch of their own, whose folder neither holds another's
// nor lies in one (a sub-index's own walk writes below its folder), and that a signed channel's
// manifest lists; the walk itself still checks every one of them.
std::vector<SubIndexPrefetch::Child> ChildrenToPrefetch(const UpdateJob& job, ZUIni::Document& index,
                                                        unsigned long count, const std::wstring& address,
                                                        const std::wstring& subPath,
                                                        const std::wstring& localFolder,
                                                        const ChannelWalk& walk) {
    std::vector<SubIndexPrefetch::Child> named;
    std::vector<std::wstring> folders;  // of `named`, folded
    const ZUIni::SectionHandle info = index.Section(L"info");
    for (unsigned long i = 0; i < count; ++i) {
        std::wstring p, m;
        if (!SubIndexKeys(info, i, &p, &m)) continue;
        if (!IsSafeRelativeName(p)) break;  // the walk stops there
        SubIndexPrefetch::Child child;
        if (job.trust.Signed()) {
            child.signedBytes.served = job.trust.Index(subPath + p + L"index.dat");
            if (!child.signedBytes.served) break;  // the walk fails there
        }
        child.number = i;
        child.address = address + p + L"index.dat";
        child.rawPath = localFolder + LocalSeparators(p) + L"index.dat";
        child.textPath = localFolder + LocalSeparators(p) + L"index.txt";
        child.check = m;
        named.push_back(child);
        folders.push_back(FolderKey(subPath + p));
    }
    // Sorted, a folder comes right before those inside it (keys end in "/"), so one pass with the
    // chain of folders that hold the current one finds every nested pair: a branch may list 10,000.
    std::vector<size_t> order(named.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return folders[a] < folders[b]; });
    std::vector<bool> nested(named.size(), false);
    std::vector<size_t> holders;
    for (size_t i : order) {
        while (!holders.empty() &&
               folders[i].compare(0, folders[holders.back()].size(), folders[holders.back()]) != 0)
            holders.pop_back();
        if (!holders.empty()) nested[i] = nested[holders.back()] = true;
        holders.push_back(i);
    }
    std::vector<SubIndexPrefetch::Child> apart;
    for (size_t i = 0; i < named.size(); ++i)
        if (!nested[i] && walk.walkedFolders.count(folders[i]) == 0) apart.push_back(named[i]);
    return apart;
}

int WalkIndexFrom(UpdateJob& job, const std::wstring& address, const std::wstring& subPath,
                  const std::wstring& localFolder, const std::wstring& remoteName,
                  const std::wstring& textName, const std::wstring* expected, IndexEntryList& list,
                  ChannelWalk& walk, SubIndexPrefetch* prefetched, unsigned long number) {
    const std::wstring remote = address + remoteName;
    const std::wstring rawPath = localFolder + remoteName;
    const std::wstring textPath = localFolder + textName;
    ++walk.indexes;
    if (OverBudget(walk, remote)) return kUnsafeTreeResult;
    WriteUpdateLog(L"下载升级信息文件:%s", remote.c_str());

    // A signed channel reads only indexes its manifest lists, by their path below the channel.
    SignedBytes signedBytes;
    if (job.trust.Signed()) {
        signedBytes.served = job.trust.Index(subPath + remoteName);
        if (!signedBytes.served) {
            WriteUpdateLog(L"升级信息文件%s不在频道签名清单中，签名验证失败，错误码：0x%08X", remote.c_str(),
                           static_cast<unsigned>(kSignedContentDiffersResult));
            return kSignedContentDiffersResult;
        }
    }
    // Index downloads have a record of their own, so they do not move the job's progress.
    ProgressState progress;
    // A signed channel's top index is checked against the manifest fetched this run instead: a
    // kept copy that matches it is read without a transfer.
    const bool top = walk.depth == 0 && !expected && !signedBytes.served;
    int n = 0;
    if (!prefetched || !prefetched->Take(number, &n))
        n = top ? DownloadIndexIfChanged(rawPath, ToUtf8(remote), textPath, &progress, walk.session)
                : DownloadAndUnpack(rawPath, ToUtf8(remote), textPath, expected, &progress, signedBytes,
                                    walk.session);
    if (n == kStopRequestedResult) {
        WriteUpdateLog(L"升级已取消，未下载升级信息文件：%s", remote.c_str());
        return n;
    }
    if (n == kSignedContentDiffersResult) {
        WriteUpdateLog(L"升级信息文件%s与频道签名清单不符（SHA-256或大小），签名验证失败，错误码：0x%08X",
                       remote.c_str(), static_cast<unsigned>(n));
        return n;
    }
    if (n != 0) {
        WriteUpdateLog(L"下载升级信息文件%s失败，错误码：%d", remote.c_str(), n);
        return DownloadFailureCode(n);
    }
    WriteUpdateLog(L"下载升级信息文件成功");

    ZUIni::Document index(subPath, textPath);
    // Only read, never created: a leaf's "info" section (c = 0) is an entry like any other.
    unsigned long count = 0;
    if (index.HasSection(L"info")) {
        ZUIni::SectionHandle info = index.Section(L"info");
        if (info.HasKey(L"c")) count = info.Key(L"c").GetNumber();
    }
    if (count == 0) {
        walk.entries += index.SectionCount();
        if (OverBudget(walk, remote)) return kUnsafeTreeResult;
        job.refusedEntries += EvaluateIndexEntries(index, subPath, list);
        return 0;
    }
    if (count > kMaxSubIndexes) {
        WriteUpdateLog(L"升级信息文件%s的子索引多于%u个（c=%lu），已停止", remote.c_str(), kMaxSubIndexes,
                       count);
        return kUnsafeTreeResult;
    }
    if (walk.depth >= kMaxIndexDepth) {
        WriteUpdateLog(L"升级信息文件%s的子索引层次超过%d层，已停止", remote.c_str(), kMaxIndexDepth);
        return kUnsafeTreeResult;
    }
    // The top index's sub-indexes (one level) are fetched several at a time over the workers'
    // connections, while the walk goes on with its own; deeper ones come one after the other, so
    // only the top reads the setting (a branch may list 10,000).
    const int connections = walk.depth == 0 ? GetConnectionCount() : 1;
    std::unique_ptr<KeptWorkers> ownWorkers;  // outlives the prefetch's workers
    std::unique_ptr<SubIndexPrefetch> prefetch;
    if (connections > 1) {
        std::vector<SubIndexPrefetch::Child> children =
            ChildrenToPrefetch(job, index, count, address, subPath, localFolder, walk);
        if (children.size() > 1) {
            const size_t workers = std::min(static_cast<size_t>(connections) - 1, children.size());
            if (!job.workers) ownWorkers = std::make_unique<KeptWorkers>(static_cast<size_t>(connections));
            KeptWorkers& kept = job.workers ? *job.workers : *ownWorkers;
            prefetch = std::make_unique<SubIndexPrefetch>(std::move(children), kept.Sessions(workers), kept);
        }
    }
    const ZUIni::SectionHandle info = index.Section(L"info");
    for (unsigned long i = 0; i < count; ++i) {
        std::wstring p, m;
        if (!SubIndexKeys(info, i, &p, &m)) continue;
        ++walk.entries;
        if (OverBudget(walk, remote)) return kUnsafeTreeResult;
        if (!IsSafeRelativeName(p)) {
            WriteUpdateLog(L"升级信息文件%s的子索引路径不安全：%s", remote.c_str(), p.c_str());
            return kUnsafeTreeResult;
        }
        // Keys that name a folder already walked would multiply the walk (and its entries).
        if (!walk.walkedFolders.insert(FolderKey(subPath + p)).second) {
            WriteUpdateLog(L"升级信息文件%s的子索引%s已读取过，已跳过", remote.c_str(), p.c_str());
            continue;
        }
        ++walk.depth;
        int r = WalkIndexFrom(job, address + p, subPath + p, localFolder + LocalSeparators(p), L"index.dat",
                              L"index.txt", &m, list, walk, prefetch.get(), i);
        --walk.depth;
        if (r < 0) return r;
    }
    return 0;
}

}  // namespace

int WalkIndex(UpdateJob& job, const std::wstring& address, const std::wstring& subPath,
              const std::wstring& localFolder, const std::wstring& remoteName, const std::wstring& textName,
              const std::wstring* expected, IndexEntryList& list, ChannelWalk& walk) {
    return WalkIndexFrom(job, address, subPath, localFolder, remoteName, textName, expected, list, walk,
                         nullptr, 0);
}

int RefusedEntriesResult(const UpdateJob& job) {
    WriteUpdateLog(L"频道%s中%u个不安全的索引项未更新，升级未完成", job.channel.c_str(), job.refusedEntries);
    return kUnsafeTreeResult;
}

namespace {

// The walk from the top index, with the manifest (if any) already taken.
int WalkChannelTree(UpdateJob& job, TransferSession* session) {
    const std::wstring base = GetChannelBaseAddress(job.channel);
    job.entries.clear();
    job.refusedEntries = 0;
    ChannelWalk walk;
    walk.session = session;
    int r = WalkIndex(job, base, L"", L"update\\", L"index" + job.channel + L".dat",
                      L"index" + job.channel + L".txt", nullptr, job.entries, walk);
    if (r < 0) return r;
    if (job.entries.empty()) {
        if (job.refusedEntries != 0) return RefusedEntriesResult(job);
        WriteUpdateLog(L"目前已是最新版本，无需升级！");
        return 1;
    }
    return 0;
}

}  // namespace

int FetchChannelIndex(UpdateJob& job) {
    TransferSession ownSession;
    TransferSession* session = job.session ? job.session : &ownSession;
    // With a release key the channel's manifest comes first; without one nothing of it is fetched.
    ReleaseKeys keys;
    switch (ReadReleaseKeys(&keys)) {
        case ReleaseKeySetting::kNone:
            WriteUpdateLog(L"频道%s签名校验：未开启（qorver.dat中没有pubkey）", job.channel.c_str());
            break;
        case ReleaseKeySetting::kInvalid:
            WriteUpdateLog(L"qorver.dat中的pubkey不是有效的公钥列表，频道%s签名验证失败，错误码：0x%08X",
                           job.channel.c_str(), static_cast<unsigned>(kReleaseKeySettingResult));
            return kReleaseKeySettingResult;
        case ReleaseKeySetting::kInvalidThreshold:
            WriteUpdateLog(
                L"qorver.dat中的threshold不是1到公钥个数之间的整数，频道%s签名验证失败，错误码：0x%08X",
                job.channel.c_str(), static_cast<unsigned>(kReleaseKeySettingResult));
            return kReleaseKeySettingResult;
        case ReleaseKeySetting::kInvalidTimestamp:
            WriteUpdateLog(
                L"qorver.dat中的timestamp不是有效的公钥或timestampage不是有效的小时数，频道%"
                L"s签名验证失败，错误码：0x%08X",
                job.channel.c_str(), static_cast<unsigned>(kReleaseKeySettingResult));
            return kReleaseKeySettingResult;
        case ReleaseKeySetting::kKeys: {
            WriteUpdateLog(L"频道%s签名校验：开启（%u个公钥）", job.channel.c_str(),
                           static_cast<unsigned>(keys.keys.size()));
            if (keys.keySets) TakeKeySetRotations(&keys, session, job.keySetsReached);
            job.releaseKeys = keys;
            const int r = FetchChannelManifest(job.channel, keys, &job.trust, session);
            if (r < 0) return r;
            break;
        }
    }
    return WalkChannelTree(job, session);
}

int WalkChannelIndex(UpdateJob& job) {
    TransferSession ownSession;
    return WalkChannelTree(job, job.session ? job.session : &ownSession);
}

}  // namespace qor
