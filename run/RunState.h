// What the entry keeps for the length of one run, handed from start-up through the run modes to
// the end of the run.
#pragma once
#include <string>
#include <vector>

#include "foundation/progress/ProgressState.h"
#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"
#include "run/ModuleDescription.h"

namespace qor {

struct UpdateJobParams;
class UpdateJob;

struct RunState {
    UniqueKernelHandle lock;  // the single-instance mutex; may be empty
    CommandLine switches;
    std::vector<std::wstring> moduleList;  // one update channel per name, in order
    ModuleDescription description;         // of the feature the switches name; empty until read
    bool named = false;                    // moduleList came from one named module
    bool enableFlag = false;               // a cancelled dialog unregisters moduleList
    bool dialogCancelled = false;          // the user closed the update dialog (kResultClosed)
    int autoRetry = 0;                     // the dialog's auto-retry flag as the dialog closed
    ProgressState rootProgress;            // the update job's root, which the dialog polls
};

// The inputs of the job being run, published for the length of that part of the run so the
// dialog's retry can start the same job again. Null when no such job runs. Main thread only.
extern const UpdateJobParams* g_currentUpdateJobParams;
extern UpdateJob* g_currentInstallerJob;

}  // namespace qor
