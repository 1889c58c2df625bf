// What the host component says about one member feature.
#pragma once
#include <string>

namespace qor {

struct ModuleDescription {
    std::wstring moduleName;        // "m": its name in the module list and its update channel
    std::wstring featureName;       // "n": shown by the dialog and the retry page
    std::wstring installerPackage;  // "iu": address and, after a blank, arguments; empty for a module
    std::wstring learnMoreUrl;      // "il"
    std::wstring paneUrl;           // "iw"
};

}  // namespace qor
