// Runs the update job on the channels named by the arguments; the exit code is its result. The
// fault tests start it to kill it mid-job or to run two jobs at once.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/UpdateJob.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> channels(argv + 1, argv + argc);
    qor::UpdateJobParams params;
    params.modules = &channels;
    return qor::RunUpdateJob(&params);
}
