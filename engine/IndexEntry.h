// One file of a leaf index as the engine works with it: the keys of its section and the paths
// derived from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "index/IndexEntryKeys.h"

namespace qor {

struct IndexEntry {
    std::wstring fileName;        // FN with "\" separators, relative to the local folder
    std::wstring serverName;      // SFN: the file's name on the server and its check value
    std::wstring serverFolder;    // the index's sub path followed by RP
    std::wstring localFolder;     // LP after the %P%...% placeholder rule, "\" separated
    std::wstring localPath;       // local folder + "\" + file name, or the file name alone
    std::wstring version;         // Ver, "a.b.c.d"
    std::wstring subPath;         // sub path of the index that lists the entry ("" for the top index)
    std::wstring stagingPath;     // set once the download has a verified copy
    std::wstring pendingPath;     // a copy of it beside the local file, made while later files arrive
    uint32_t crc = 0;             // C
    int32_t compareMode = 3;      // CV: 0 by version, 3 by CRC-32, anything else leaves existing files alone
    uint32_t fileSize = 0;        // FS (informational)
    uint32_t serverFileSize = 0;  // SFS (informational)
    uint32_t updateReason = 0;    // UR (informational)
    std::vector<PatchBase> patches;  // empty unless the index names patches and they are allowed
};

using IndexEntryList = std::vector<IndexEntry>;

}  // namespace qor
