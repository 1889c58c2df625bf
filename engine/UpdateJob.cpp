#include "engine/UpdateJob.h"

#include <vector>

#include "engine/ApplyFiles.h"
#include "engine/ChannelStaging.h"
#include "engine/IndexWalk.h"
#include "engine/KeptWorkers.h"
#include "engine/KeySetRotation.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/progress/ProgressState.h"
#include "index/SafeName.h"
#include "platform/FileVersion.h"
#include "platform/ModulePath.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

// A refused name may hold control characters; the log gets it with those shown as "?", so it
// cannot forge lines of its own.
std::wstring PrintableName(std::wstring name) {
    for (auto& c : name)
        if (c < 0x20 || c == 0x7F) c = L'?';
    return name;
}

}  // namespace

UpdateJob::UpdateJob(ProgressState* progressRecord) : progress(progressRecord) {
    std::wstring path = GetProgramPath();
    // A path longer than MAX_PATH is logged as empty, and the version lookup below is then
    // skipped.
    if (path.size() > MAX_PATH) path.clear();
    WriteUpdateLog(L"升级模块路径：%s", path.c_str());

    FileVersion version;
    if (!path.empty() && ReadFileVersion(path, &version))
        WriteUpdateLog(L"升级模块文件版本：%s", FormatVersion(version).c_str());

    const wchar_t* commandLine = ::GetCommandLineW();
    if (commandLine && *commandLine) WriteUpdateLog(L"命令行：%s", commandLine);

    std::wstring folder = GetProgramFolder();
    if (!folder.empty()) {
        ::SetCurrentDirectoryW(folder.c_str());
        WriteModuleLog(L"%s", folder.c_str());
        WriteUpdateLog(L"升级当前目录：%s", folder.c_str());
    }
}

int RunUpdateJob(const UpdateJobParams* params) {
    if (!params) return 0;
    bool failed = false, ran = false;
    int err = 0;
    const int connections = GetConnectionCount();
    KeptWorkers workers(static_cast<size_t>(connections));
    // The job's own https transfers (indexes, manifests, key sets) go over the workers' shared
    // connections too: over HTTP/2 a job needs one TLS handshake. With connections=1 the job
    // keeps its one connection of its own.
    TransferSession session;
    if (connections > 1) session.Multiplex(workers.Shared());
    KeySetReached keySets;
    const size_t n = params->modules ? params->modules->size() : 0;
    for (size_t i = 0; i < n; ++i) {
        const std::wstring& module = (*params->modules)[i];
        if (StopRequested()) {
            WriteUpdateLog(L"升级已取消，未升级频道：%s", module.c_str());
            failed = true;
            err = kStopRequestedResult;
            break;
        }
        // The name goes into "update\index<name>.dat" and the channel's address.
        if (!IsSafeChannelName(module)) {
            WriteUpdateLog(L"升级频道名称不安全，已跳过：%s", PrintableName(module).c_str());
            failed = true;
            err = kUnsafeTreeResult;
            continue;
        }
        // Channel i ends at (i + 1) / n of the root; without a root the record stands alone.
        ProgressState channelProgress(params->rootProgress,
                                      static_cast<double>(i + 1) / static_cast<double>(n));
        UpdateJob job(&channelProgress);
        job.channel = module;
        job.session = &session;
        job.workers = &workers;
        job.keySetsReached = &keySets;
        WriteUpdateLog(L"当前升级频道：%s", job.channel.c_str());

        int r = StageChannel(job);
        if (r < 0) {
            failed = true;
            err = r;
        } else if (r == 0) {
            ran = true;
            r = ApplyChannelFiles(job);
            if (r < 0) {
                failed = true;
                err = r;
            }
        }
    }
    if (params->rootProgress) ReportProgress(params->rootProgress, 1.0);
    if (failed) return err;
    return ran ? 1 : 0;
}

DWORD WINAPI UpdateJobThreadProc(void* params) {
    // A negative result keeps its bits in the exit code: kStopRequestedResult comes back as
    // 0x800704C7.
    return static_cast<DWORD>(RunUpdateJob(static_cast<const UpdateJobParams*>(params)));
}

}  // namespace qor
