// What the entry keeps for the length of one run, handed from start-up through the run modes to
// the end of the run.
#pragma once
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"

namespace qor {

// The fields of a feature's description that the run modes use. Filled from the host component
// once feature descriptions are read; until then every field stays empty.
struct RunFeatureDescription {
    std::wstring moduleName;
    std::wstring featureName;
    std::wstring learnMoreUrl;
    std::wstring paneUrl;
    std::wstring installerPackage;
};

struct RunState {
    UniqueKernelHandle lock;                // the single-instance mutex; may be empty
    CommandLine switches;
    std::vector<std::wstring> moduleList;   // one update channel per name, in order
    RunFeatureDescription description;
    bool named = false;                     // moduleList came from one named module
    bool enableFlag = false;                // a cancelled dialog unregisters moduleList
    bool dialogCancelled = false;           // the update dialog ended with result 2
};

}  // namespace qor
