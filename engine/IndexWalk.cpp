#include "engine/IndexWalk.h"

#include <windows.h>

#include "engine/EntryEvaluation.h"
#include "engine/FileDownload.h"
#include "engine/SafeName.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateServer.h"
#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"
#include "platform/TextConvert.h"
#include "transfer/ProgressState.h"

namespace qor {
namespace {

const int kBadIndexResult = static_cast<int>(0x80000000u | kBadDownloadCode);

}  // namespace

int WalkIndex(UpdateJob& job, const std::wstring& address, const std::wstring& subPath,
              const std::wstring& localFolder, const std::wstring& remoteName, const std::wstring& textName,
              const std::wstring* expected, IndexEntryList& list, int depth) {
    const std::wstring remote = address + remoteName;
    const std::wstring rawPath = localFolder + remoteName;
    const std::wstring textPath = localFolder + textName;
    WriteUpdateLog(L"下载升级信息文件:%s", remote.c_str());

    // Index downloads have a record of their own, so they do not move the job's progress.
    ProgressState progress;
    int n = DownloadAndUnpack(rawPath, ToUtf8(remote), textPath, expected, &progress);
    if (n != 0) {
        WriteUpdateLog(L"下载升级信息文件%s失败，错误码：%d", remote.c_str(), n);
        return static_cast<int>(0x80000000u | static_cast<unsigned>(n));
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
        EvaluateIndexEntries(index, subPath, list);
        return 0;
    }
    if (count > kMaxSubIndexes) count = kMaxSubIndexes;
    if (depth >= kMaxIndexDepth) {
        WriteUpdateLog(L"升级信息文件%s的子索引层次超过%d层，已停止", remote.c_str(), kMaxIndexDepth);
        return kBadIndexResult;
    }
    const ZUIni::SectionHandle info = index.Section(L"info");
    for (unsigned long i = 0; i < count; ++i) {
        const std::wstring number = std::to_wstring(i);
        std::wstring p = info.HasKey(L"p" + number) ? info.Key(L"p" + number).GetString() : std::wstring();
        std::wstring m = info.HasKey(L"m" + number) ? info.Key(L"m" + number).GetString() : std::wstring();
        if (p.empty() || m.empty()) continue;
        if (!IsSafeRelativeName(p)) {
            WriteUpdateLog(L"升级信息文件%s的子索引路径不安全：%s", remote.c_str(), p.c_str());
            return kBadIndexResult;
        }
        int r = WalkIndex(job, address + p, subPath + p, localFolder + LocalSeparators(p), L"index.dat",
                          L"index.txt", &m, list, depth + 1);
        if (r < 0) return r;
    }
    return 0;
}

int FetchChannelIndex(UpdateJob& job) {
    const std::wstring base = GetChannelBaseAddress(job.channel);
    job.entries.clear();
    int r = WalkIndex(job, base, L"", L"update\\", L"index" + job.channel + L".dat", L"index" + job.channel + L".txt",
                      nullptr, job.entries);
    if (r < 0) return r;
    if (job.entries.empty()) {
        WriteUpdateLog(L"目前已是最新版本，无需升级！");
        return 1;
    }
    return 0;
}

}  // namespace qor
