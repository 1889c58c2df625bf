// One file of a leaf index: the keys of its section and the paths derived from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

// One earlier version of an entry's file that the server has a patch against (PB<i>, PS<i>, PZ<i>).
struct PatchBase {
    std::wstring baseCheck;   // the check value of the earlier content
    std::wstring serverName;  // the patch's name on the server, beside the full file
    uint32_t size = 0;        // the patch's size in bytes
};

struct IndexEntry {
    std::wstring fileName;        // FN, relative to the local folder
    std::wstring serverName;      // SFN: the file's name on the server and its check value
    std::wstring serverFolder;    // the index's sub path followed by RP
    std::wstring localFolder;     // LP after the %P%...% placeholder rule
    std::wstring localPath;       // local folder + "\" + file name, or the file name alone
    std::wstring version;         // Ver, "a.b.c.d"
    std::wstring subPath;         // sub path of the index that lists the entry ("" for the top index)
    std::wstring stagingPath;     // set once the download has a verified copy
    uint32_t crc = 0;             // C
    int32_t compareMode = 3;      // CV: 0 by version, 3 by CRC-32, anything else leaves existing files alone
    uint32_t fileSize = 0;        // FS (informational)
    uint32_t serverFileSize = 0;  // SFS (informational)
    uint32_t updateReason = 0;    // UR (informational)
    std::vector<PatchBase> patches;  // empty unless the index names patches and they are allowed
};

using IndexEntryList = std::vector<IndexEntry>;

}  // namespace qor
