// Reads a channel's tree as a client would walk it from the server's folder: every index as
// served, every file its leaves list, and the bytes a client would end up with.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "platform/AsciiFold.h"

namespace qor {

struct PublishedTree {
    std::map<std::string, ManifestItem> indexes;  // path below the channel folder -> the packed index
    std::map<std::string, ManifestItem> files;    // server path -> the unpacked content
    std::set<std::string> named;                  // every path an index names, present or not
    // Local path (as the client joins LP and FN, "\" separated) -> the server path of its content,
    // for the files that unpacked to their check value.
    std::map<std::wstring, std::string, AsciiFoldLess> locals;
    std::vector<std::wstring> faults;  // what a client would fail on, one line each
};

// The channel's folder below the output root: <root>\dravo\2011\addval\<channel>\ .
std::wstring ChannelFolder(const std::wstring& outputRoot, const std::wstring& channel);

// False only when the walk could not start (no scratch folder); faults go into `tree`. `staged`
// (path in place -> the temporary file that will replace it) is read instead of the files in place.
bool ReadPublishedTree(const std::wstring& channelFolder, const std::wstring& channel, PublishedTree* tree,
                       const std::map<std::wstring, std::wstring>* staged = nullptr);

// Every file below the channel folder, as "/"-separated paths.
std::vector<std::string> ListChannelFiles(const std::wstring& channelFolder);

// The same, and every folder below it ("/"-separated, ending in "/"), each list sorted.
struct ChannelListing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};
ChannelListing ListChannel(const std::wstring& channelFolder);

}  // namespace qor
