// Runs one installer job as the program would on its installer thread, from the folder it lies in:
//   installer_host <channel> <package text>
// The exit code is the job's result.
#include <windows.h>

#include "engine/InstallerJob.h"
#include "engine/UpdateJob.h"
#include "foundation/progress/ProgressState.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    qor::ProgressState root;
    qor::UpdateJob job(&root);
    job.channel = argv[1];
    job.package = argv[2];
    return qor::RunInstallerJob(&job);
}
