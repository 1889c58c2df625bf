#include "run/RunModes.h"

#include <memory>

#include "engine/UpdateJob.h"
#include "foundation/log/LogWriter.h"
#include "host/HostProbe.h"
#include "index/SafeName.h"
#include "run/ModuleRecords.h"
#include "run/ProgramFolderLock.h"
#include "run/ReinstallRequest.h"
#include "run/ShowRun.h"

namespace qor {

const UpdateJobParams* g_currentUpdateJobParams = nullptr;
UpdateJob* g_currentInstallerJob = nullptr;

namespace {

// A feature that comes as a standalone installer. Only a run with the dialog fetches and starts
// it, so that the user sees what is installed and can stop it.
void RunInstallerFeature(RunState& state) {
    state.enableFlag = false;
    auto installerRoot = std::make_unique<ProgressState>();
    auto job = std::make_unique<UpdateJob>(installerRoot.get());
    g_currentInstallerJob = job.get();
    job->package = state.description.installerPackage;
    // The switch's text as given, not its number: it names the installer's folder below "zemapp".
    job->channel = state.switches.GetValue(L"install");
    WriteUpdateLog(L"当前升级频道：%s", job->channel.c_str());
    // Without "show" the package is not fetched and nothing is installed.
    if (state.switches.HasSwitch(L"show") && !ShowInstallerJob(state, *job, *installerRoot)) {
        // A cancelled job that did not stop in time runs on until the process ends: its records stay.
        job.release();
        installerRoot.release();
    }
    g_currentInstallerJob = nullptr;
}

void ResetProgress(ProgressState& root) {
    root.parent = nullptr;
    root.rangeStart = 0.0;
    root.rangeEnd = 1.0;
    root.fraction.store(0.0, std::memory_order_release);
}

void RunUpdateJobOnModules(RunState& state) {
    if (state.moduleList.empty()) return;
    ResetProgress(state.rootProgress);
    UpdateJobParams params;
    params.modules = &state.moduleList;
    params.rootProgress = &state.rootProgress;
    g_currentUpdateJobParams = &params;

    if (state.switches.HasSwitch(L"show")) {
        // The dialog sends its own report and stores or clears the reinstall request as it closes.
        ShowUpdateJob(state, params);
    } else {
        ProgramFolderLock lock;
        int result = lock.Acquire();
        if (result == 0) result = RunUpdateJob(&params);
        HandleReinstallRequest(state.moduleList, result);
    }

    g_currentUpdateJobParams = nullptr;
}

}  // namespace

RunMode ChooseRunMode(const CommandLine& switches) {
    if (switches.HasSwitch(L"install")) return RunMode::Enable;
    if (switches.HasSwitch(L"update")) return RunMode::Upgrade;
    return RunMode::None;
}

void RunEnableMode(RunState& state) {
    state.enableFlag = true;
    RunHostProbe(g_firstInstance, g_secondInstance, kHostProbeWaitMs);

    GetModuleDescription(state.switches.GetFeatureId(L"install"), state.description);
    if (!state.description.installerPackage.empty()) {
        RunInstallerFeature(state);
        return;
    }
    const std::wstring& module = state.description.moduleName;
    if (!module.empty()) {
        // A name that could not be a channel is never written into the member service's list; the
        // engine refuses it and logs why. A module that cannot be registered is not updated either.
        if (!IsSafeChannelName(module) || IsModuleRegistered(module) || RegisterModule(module))
            state.moduleList.push_back(module);
        state.named = true;
    }
    RunUpdateJobOnModules(state);
}

void RunUpgradeMode(RunState& state) {
    GetModuleDescription(state.switches.GetFeatureId(L"update"), state.description);
    const std::wstring& module = state.description.moduleName;
    if (module.empty()) {
        // A feature without a module of its own stands for every registered module the host
        // still offers.
        ReadModuleList(state.moduleList);
        FilterModulesByHost(state.moduleList);
    } else if (IsModuleRegistered(module)) {
        state.moduleList.push_back(module);
        state.named = true;
    }
    RunUpdateJobOnModules(state);
}

void UnregisterCancelledModules(const RunState& state) {
    if (!state.dialogCancelled || !state.enableFlag || state.autoRetry != 0) return;
    for (const auto& module : state.moduleList) UnregisterModule(module);
}

}  // namespace qor
