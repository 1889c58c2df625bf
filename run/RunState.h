// What the entry keeps for the length of one run, handed from start-up through the run modes to
// the end of the run.
#pragma once
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"
#include "run/ModuleDescription.h"

namespace qor {

struct RunState {
    UniqueKernelHandle lock;                // the single-instance mutex; may be empty
    CommandLine switches;
    std::vector<std::wstring> moduleList;   // one update channel per name, in order
    ModuleDescription description;          // of the feature the switches name; empty until read
    bool named = false;                     // moduleList came from one named module
    bool enableFlag = false;                // a cancelled dialog unregisters moduleList
    bool dialogCancelled = false;           // the update dialog ended with result 2
};

}  // namespace qor
