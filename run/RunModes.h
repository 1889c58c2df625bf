// The choice of what a run does, the two run modes and the end of the run.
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

// Each mode does its work, the update job included, and returns; the entry then ends the run.
void RunEnableMode(RunState& state);
void RunUpgradeMode(RunState& state);

// First step of the end of the run: an enabling cancelled in the dialog, without the auto-retry
// flag, takes its modules off the registered list again.
void UnregisterCancelledModules(const RunState& state);

}  // namespace qor
