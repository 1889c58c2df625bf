#include "run/ShowRun.h"

#include <functional>
#include <vector>

#include "dialog/FeedbackPage.h"
#include "dialog/QorUpdateDialog.h"
#include "engine/InstallerJob.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateServer.h"
#include "platform/ModulePath.h"
#include "platform/UniqueHandle.h"
#include "run/HostReports.h"
#include "run/ProgramFolderLock.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"

namespace qor {
namespace {

constexpr int kSkinsResource = 60000;
constexpr int kStylesResource = 60001;
constexpr int kStringsResource = 60002;
// How long the end of the run waits for a cancelled installer job. The stop cuts its download and
// it ends within about a second; only a signature check that hangs in the system's certificate
// lookups could keep it longer, and the user who cancelled should not sit that out. A job left
// behind still never starts the installer: it looks at the stop request again first.
constexpr DWORD kCancelledInstallerWaitMs = 5000;

bool g_jobLeftRunning = false;

void LoadDialogTables() {
    ZuSkinTable::LoadSkins(kSkinsResource);
    ZuStyleTable::LoadStyles(kStylesResource);
    ZuString::LoadStrings(kStringsResource);
}

// Every job thread of one dialog: the first one and those its retries start. The handles are kept
// until the end so that none of those threads is forgotten while it may still run.
class JobThreads {
public:
    JobThreads(LPTHREAD_START_ROUTINE procedure, void* input) : procedure_(procedure), input_(input) {}

    HANDLE Start() {
        HANDLE thread = ::CreateThread(nullptr, 0, procedure_, input_, 0, nullptr);
        if (thread) threads_.emplace_back(thread);
        return thread;
    }
    bool AnyRunning() const {
        for (const auto& thread : threads_)
            if (::WaitForSingleObject(thread.Get(), 0) == WAIT_TIMEOUT) return true;
        return false;
    }
    void WaitAll() const {
        for (const auto& thread : threads_) ::WaitForSingleObject(thread.Get(), INFINITE);
    }
    // Whether all have ended within `ms` in all.
    bool WaitAll(DWORD ms) const {
        const ULONGLONG end = ::GetTickCount64() + ms;
        for (const auto& thread : threads_) {
            const ULONGLONG now = ::GetTickCount64();
            const DWORD left = now < end ? static_cast<DWORD>(end - now) : 0;
            if (::WaitForSingleObject(thread.Get(), left) != WAIT_OBJECT_0) return false;
        }
        return true;
    }
    HANDLE First() const { return threads_.empty() ? nullptr : threads_.front().Get(); }

private:
    LPTHREAD_START_ROUTINE procedure_;
    void* input_;
    std::vector<UniqueKernelHandle> threads_;
};

// A job thread that first takes the program folder's lock (the dialog says while it waits), and
// lets it go as it ends.
template <DWORD(WINAPI* Job)(void*)>
DWORD WINAPI UnderFolderLock(void* input) {
    ProgramFolderLock lock;
    const int r = lock.Acquire();
    return r != 0 ? static_cast<DWORD>(r) : Job(input);
}

// Runs the dialog over the started job until it ends; what it leaves goes into the run state.
void RunDialog(RunState& state, ProgressState* progress, HANDLE thread, int enableMode, int featureId,
               int installerMode, std::function<HANDLE()> restartJob) {
    const ModuleDescription& d = state.description;
    CQorUpdateDialog dialog(progress, thread);
    dialog.SetMode(enableMode, d.featureName, d.learnMoreUrl, d.paneUrl, featureId, installerMode);
    CQorUpdateDialog::Services services;
    services.restartJob = std::move(restartJob);
    services.stopJob = &RequestStop;
    services.sendReport = [](const wchar_t* name, const wchar_t* text) {
        PrepareHostMessages();
        SendUsageReport(name, text);
    };
    services.feedbackAddress = FeedbackPageAddress();
    services.waitingForOtherRun = &WaitingForProgramFolder;
    dialog.SetServices(std::move(services));

    // The closing report and the reinstall request go as the frame is destroyed, inside RunModal.
    if (dialog.RunModal(ShowOwnerWindow(state.switches)) == CQorUpdateDialog::kResultClosed)
        state.dialogCancelled = true;
    state.autoRetry = g_autoRetry;
}

}  // namespace

HWND ShowOwnerWindow(const CommandLine& switches) {
    const int number = CommandLine::ReadNumber(switches.GetValue(L"show"));
    HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(number));
    // A handle that names no window would keep the dialog from being made at all.
    return owner && ::IsWindow(owner) ? owner : nullptr;
}

std::wstring FeedbackPageAddress() {
    const std::wstring folder = GetProgramFolder();
    return FeedbackPageAddress(GetUpdateServerBase(),
                               folder.empty() ? std::wstring() : folder + L"qorver.dat");
}

void ShowUpdateJob(RunState& state, const UpdateJobParams& params) {
    LoadDialogTables();
    ClearStopRequest();
    JobThreads threads(&UnderFolderLock<&UpdateJobThreadProc>, const_cast<UpdateJobParams*>(&params));
    threads.Start();

    if (!state.named) {
        // The dialog's general texts.
        state.description.featureName.clear();
        state.description.learnMoreUrl.clear();
        state.description.paneUrl.clear();
    }
    const bool enable = state.switches.HasSwitch(L"install");
    const int featureId = enable ? state.switches.GetFeatureId(L"install") : 1;
    RunDialog(state, params.rootProgress, threads.First(), enable ? 1 : 0, featureId, 0,
              [&threads]() -> HANDLE {
                  const UpdateJobParams* current = g_currentUpdateJobParams;
                  if (!current) return nullptr;
                  ClearStopRequest();
                  if (current->rootProgress)
                      current->rootProgress->fraction.store(0.0, std::memory_order_release);
                  return threads.Start();
              });

    // A job the user cancelled stops at its next safe point: the engine looks between files, so a
    // file being replaced is replaced whole and no further local file changes. A dialog that could
    // not be shown leaves the job to run to its end.
    if (threads.AnyRunning()) {
        if (state.dialogCancelled) RequestStop();
        threads.WaitAll();
    }
}

bool ShowInstallerJob(RunState& state, UpdateJob& job, ProgressState& root) {
    LoadDialogTables();
    ClearStopRequest();
    JobThreads threads(&UnderFolderLock<&InstallerJobThreadProc>, &job);
    threads.Start();

    RunDialog(state, &root, threads.First(), 1, state.switches.GetFeatureId(L"install"), 1,
              [&threads]() -> HANDLE {
                  UpdateJob* current = g_currentInstallerJob;
                  if (!current) return nullptr;
                  ClearStopRequest();
                  if (current->progress) current->progress->fraction.store(0.0, std::memory_order_release);
                  return threads.Start();
              });

    // Cancelling is refused once the installer is about to run, so a cancelled installer job is
    // still downloading. The confirmed cancel has asked it to stop; it is waited for, so that it
    // writes nothing after the run's last log line, but only for a while (see the constant).
    if (state.dialogCancelled) {
        RequestStop();
        if (!threads.WaitAll(kCancelledInstallerWaitMs)) {
            g_jobLeftRunning = true;
            return false;
        }
        return true;
    }
    threads.WaitAll();
    return true;
}

bool JobLeftRunning() { return g_jobLeftRunning; }

}  // namespace qor
