// Runs with the show switch: the job on a thread of its own behind the update dialog, and a safe
// end for a job the user cancelled.
#pragma once
#include <windows.h>

#include <string>

#include "run/RunState.h"

namespace qor {

// The update job on the published update job parameters, behind the dialog. Returns once the
// dialog has gone and every job thread it started has stopped, so the module list and the root
// progress stay valid for as long as a job uses them.
void ShowUpdateJob(RunState& state, const UpdateJobParams& params);

// The installer job published as the current installer job, behind the dialog, on `root`. A
// cancelled job is asked to stop and waited for a few seconds. Returns false when it has still
// not ended: it is left to be ended with the process (it never starts the installer), and `job`
// and `root` must then stay alive until the process ends.
bool ShowInstallerJob(RunState& state, UpdateJob& job, ProgressState& root);

// Whether a job thread was left running (see ShowInstallerJob); the entry then ends the process
// without tearing down what that thread may still use.
bool JobLeftRunning();

// The dialog's owner from the "show" value: that window when it exists, else none.
HWND ShowOwnerWindow(const CommandLine& switches);

// The "report it to us" page: [qor] feedback in qorver.dat, else the feedback form on the update
// server's host.
std::wstring FeedbackPageAddress();

}  // namespace qor
