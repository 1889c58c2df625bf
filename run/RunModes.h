// The choice of what a run does, and the two run modes.
#pragma once
#include "run/RunState.h"

namespace qor {

enum class RunMode {
    None,     // neither "install" nor "update": start up and shut down only
    Enable,   // "install": enable one member feature
    Upgrade,  // "update" without "install": bring registered modules up to date
};

// "install" wins over "update".
RunMode ChooseRunMode(const CommandLine& switches);

// Each mode does its work and returns; the entry then ends the run.
void RunEnableMode(RunState& state);
void RunUpgradeMode(RunState& state);

}  // namespace qor
