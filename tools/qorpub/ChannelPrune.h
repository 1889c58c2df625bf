// Removes what old releases left in a channel's folder: the streams and patches that neither the
// tree now served nor any of the newest `keep` releases of the output's history names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

struct PruneResult {
    bool ok = false;
    std::wstring error;
    std::vector<std::string> removed;  // server paths below the channel folder (or, dry, that would go)
    uint64_t bytes = 0;                // their sizes
};

// `dryRun`: lists only. Only files named by a check value are ever removed, never one the served
// tree names (a folder they leave empty goes with them); false with `error` when the channel has no
// tree or its history cannot be read.
PruneResult PruneChannel(const std::wstring& outputRoot, const std::wstring& channel, size_t keep,
                         bool dryRun);

}  // namespace qor
