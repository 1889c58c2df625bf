/*
 * Deletes the files of one channel's folder that are named by a check value and that nothing still
 * needs. The names to keep are gathered in one set, from the published tree and from the newest
 * releases of the history, and the folder is then walked against that set. History and tree are
 * both read before the first deletion, so a failure to read either removes nothing.
 */
#include "tools/qorpub/ChannelPrune.h"

#include <windows.h>

#include <set>

#include "index/SafeName.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/PublishedTree.h"
#include "tools/qorpub/ReleaseHistory.h"

namespace qor {

PruneResult PruneChannel(const std::wstring& outputRoot, const std::wstring& channel, size_t keep,
                         bool dryRun) {
    PruneResult result;
    const std::wstring folder = ChannelFolder(outputRoot, channel);
    ReleaseHistory history(outputRoot, channel);
    if (!history.Load(&result.error)) return result;
    PublishedTree tree;
    if (!ReadPublishedTree(folder, channel, &tree)) {
        result.error = L"no scratch folder in the system's temporary folder";
        return result;
    }
    // Without an index nothing tells which streams are served, so the run stops here instead of
    // taking them for leftovers.
    if (tree.indexes.empty()) {
        result.error = L"no channel published in " + folder;
        return result;
    }
    std::set<std::string> named(tree.named.begin(), tree.named.end());
    const std::vector<RecordedRelease>& releases = history.Releases();
    // The history holds the newest release first, so the first `keep` entries are protected; with
    // `keep` 0 only the served tree is.
    for (size_t i = 0; i < releases.size() && i < keep; ++i) {
        for (const auto& stream : releases[i].streams) named.insert(stream.second);
        named.insert(releases[i].patches.begin(), releases[i].patches.end());
    }
    std::set<std::string> emptied;  // folders files were removed from
    for (const std::string& path : ListChannelFiles(folder)) {
        const size_t slash = path.rfind('/');
        if (!IsCheckValueText(FromUtf8(path.substr(slash == std::string::npos ? 0 : slash + 1))) ||
            named.count(path))
            continue;
        const std::wstring local = folder + LocalSeparators(FromUtf8(path));
        uint64_t size = 0;
        FileSizeOf(local, &size);
        if (!dryRun && !::DeleteFileW(local.c_str())) {
            result.error = L"cannot remove " + local;
            return result;
        }
        result.removed.push_back(path);
        result.bytes += size;
        // A file directly in the channel folder has no slash and adds nothing, so the channel
        // folder itself is not among the folders to remove.
        if (slash != std::string::npos) emptied.insert(path.substr(0, slash + 1));
    }
    // A folder of spread streams left empty goes too; one that still holds anything stays.
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
        ::RemoveDirectoryW((folder + LocalSeparators(FromUtf8(*it))).c_str());
    result.ok = true;
    return result;
}

}  // namespace qor
