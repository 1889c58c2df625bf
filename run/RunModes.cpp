#include "run/RunModes.h"

namespace qor {

RunMode ChooseRunMode(const CommandLine& switches) {
    if (switches.HasSwitch(L"install")) return RunMode::Enable;
    if (switches.HasSwitch(L"update")) return RunMode::Upgrade;
    return RunMode::None;
}

void RunEnableMode(RunState& state) {
    state.enableFlag = true;
    // The host probe, the feature's description, its installer package or module registration and
    // the update job come with the host component and the update engine. Until then the module
    // list stays empty, and an empty list ends the run without a job.
}

void RunUpgradeMode(RunState& state) {
    // The feature's module, or every registered module the host still offers, forms the module
    // list once module records and the update engine are wired in. Until then the list stays
    // empty and the run ends without a job.
}

}  // namespace qor
