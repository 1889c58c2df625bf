#include "engine/PatchFetch.h"

#include <windows.h>

#include "engine/DownloadAttempts.h"
#include "engine/IndexEntry.h"
#include "engine/StopRequest.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/ChannelManifest.h"
#include "foundation/patch/ZstdPatch.h"
#include "foundation/progress/ProgressState.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/PathFolders.h"
#include "transfer/QorWebFile.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// A server's error page may be longer than a small patch; within this much more it still ends as
// the status it is, and a patch of the wrong size is refused once it is in.
constexpr size_t kErrorPageAllowance = 64 * 1024;

// A patch arrives into memory, never much past the size its index gives.
class PatchBody final : public IQorWebFile {
public:
    PatchBody(size_t size, ProgressState* progress)
        : limit_(size + kErrorPageAllowance), progress_(progress), stop_(StopFlag()) {}

    HRESULT Open() override {
        bytes.clear();
        return S_OK;
    }
    HRESULT Seek(uint32_t offset) override {
        if (offset > bytes.size()) return E_INVALIDARG;
        bytes.resize(offset);
        return S_OK;
    }
    HRESULT Write(const void* data, uint32_t size) override {
        if (size > limit_ - bytes.size()) return E_FAIL;  // far more than the index said: not this patch
        bytes.append(static_cast<const char*>(data), size);
        return CancelSet(stop_) ? E_FAIL : S_OK;
    }
    HRESULT Close() override { return S_OK; }
    HRESULT SetProgress(double fraction) override { return ReportTargetProgress(stop_, progress_, fraction); }

    std::string bytes;

private:
    size_t limit_;
    ProgressState* progress_;
    // Taken on the thread that makes the body: its callbacks may run on another.
    const std::atomic<bool>* stop_;
};

bool HasCheck(const std::string& bytes, const std::wstring& name, const std::wstring& expected) {
    return AsciiFoldEqual(ComputeBytesCheck(bytes.data(), bytes.size(), name.c_str()), expected);
}

const wchar_t* FaultText(PatchFault fault) {
    switch (fault) {
        case PatchFault::kNotOneFrame:
            return L"补丁不是一个完整的zstd帧";
        case PatchFault::kNoContentSize:
            return L"补丁未声明内容大小";
        case PatchFault::kTooLarge:
            return L"补丁超过大小限制";
        case PatchFault::kNoMemory:
            return L"内存不足";
        case PatchFault::kCorrupt:
        case PatchFault::kNone:
            break;
    }
    return L"补丁已损坏或与本地文件不符";
}

FetchStep FallBack(const std::wstring& address, const IndexEntry& entry, const std::wstring& why) {
    WriteUpdateLog(L"下载补丁:%s 本地文件:%s 失败（%s），改为下载完整文件", address.c_str(),
                   entry.localPath.c_str(), why.c_str());
    return FetchStep::Next();
}

}  // namespace

bool PatchesEnabled() {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return true;
    return ::GetPrivateProfileIntW(L"qor", L"patches", 1, (folder + L"qorver.dat").c_str()) != 0;
}

// Patches are built in memory: a file past the in-memory limit comes whole.
bool PatchFetch::Applies(const EntryFetchRequest& request) const {
    return !request.entry->patches.empty() && request.entry->fileSize <= kMaxUnpackedSize;
}

FetchStep PatchFetch::Fetch(const EntryFetchRequest& request) {
    const IndexEntry& entry = *request.entry;
    const std::wstring name = NameOfPath(request.stagingPath);
    // The one read of the local file: its check value picks the base, and its bytes are the base.
    std::string base;
    if (!ReadWholeFile(entry.localPath, kMaxUnpackedSize, &base)) return FetchStep::Next();
    const std::wstring localCheck = ComputeBytesCheck(base.data(), base.size(), name.c_str());
    const PatchBase* chosen = nullptr;
    for (const PatchBase& candidate : entry.patches)
        if (AsciiFoldEqual(candidate.baseCheck, localCheck)) {
            chosen = &candidate;
            break;
        }
    if (!chosen) return FetchStep::Next();

    const std::wstring address = request.channelBase + entry.serverFolder + chosen->serverName;
    const std::string narrow = ToAnsi(address);
    PatchBody body(chosen->size, request.progress);
    TransferOptions options;
    options.session = request.session;
    options.maxBodyBytes = chosen->size + kErrorPageAllowance;
    const int r = RunDownloadAttempts(request.progress, [&](bool*) {
        const int t = HttpTransfer(narrow.c_str(), &body, options);
        if (t != 0) return t;
        return body.bytes.size() == chosen->size && HasCheck(body.bytes, name, chosen->serverName)
                   ? 0
                   : kBadDownloadCode;
    });
    if (r == kStopRequestedResult) return FetchStep::Failed(r);
    if (r != 0) return FallBack(address, entry, L"错误码" + std::to_wstring(r));

    std::string result;
    PatchFault fault = PatchFault::kNone;
    if (!ApplyPatch(base, body.bytes, kMaxUnpackedSize, &result, &fault))
        return FallBack(address, entry, FaultText(fault));
    if (!HasCheck(result, name, entry.serverName)) return FallBack(address, entry, L"补丁结果的校验值不符");
    if (request.signedContent) {
        const ManifestItem made{Sha256OfBytes(result), result.size()};
        if (!(made == *request.signedContent)) return FallBack(address, entry, L"补丁结果与频道签名清单不符");
    }
    if (!CreatePathFolders(request.stagingPath) ||
        !WriteWholeFile(request.stagingPath, result.data(), result.size())) {
        ::DeleteFileW(request.stagingPath.c_str());
        return FallBack(address, entry, L"无法写入暂存文件");
    }
    WriteUpdateLog(L"下载补丁:%s 本地文件:%s 成功（补丁%u字节，完整文件%u字节）", address.c_str(),
                   entry.localPath.c_str(), static_cast<unsigned>(body.bytes.size()), entry.serverFileSize);
    return FetchStep::Done();
}

}  // namespace qor
