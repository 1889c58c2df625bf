// The earlier releases of a channel that qorpub writes patches against (--previous), newest first.
// Each is either a published tree (an output folder of an earlier run, holding
// dravo\2011\addval\<channel>\) or a source folder of the module's files.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "index/IndexEntryKeys.h"
#include "platform/AsciiFold.h"

namespace qor {

// Earlier releases qorpub takes at most, as a client reads at most as many patch groups.
constexpr size_t kMaxPreviousReleases = kMaxPatchBases;

// A patch is written only when it is at most this share of the full file's packed size.
constexpr unsigned kPatchPercentOfFull = 80;

// A published release's files: local path ("\" separated) -> the server path of its stream below
// the channel folder.
using ReleaseStreams = std::map<std::wstring, std::string, AsciiFoldLess>;

struct PatchTotals {
    size_t patches = 0;
    uint64_t patchBytes = 0;        // all patches written
    uint64_t patchedFullBytes = 0;  // the packed full files they stand in for, once per patch
};

class PreviousReleases {
public:
    PreviousReleases() = default;
    PreviousReleases(const PreviousReleases&) = delete;
    PreviousReleases& operator=(const PreviousReleases&) = delete;

    // Reads where each release's files are; a published tree's index is read now, so the new tree
    // may be written over it afterwards. False with `error` when a folder is neither kind, a tree
    // cannot be read, or more than kMaxPreviousReleases are given.
    bool Load(const std::vector<std::wstring>& folders, const std::wstring& channel, std::wstring* error);

    // A release recorded in the output's history, its streams in `channelFolder`; after those given.
    void AddRecorded(const std::wstring& channelFolder, const ReleaseStreams& streams);

    bool Empty() const { return releases_.empty(); }
    size_t Count() const { return releases_.size(); }

    // For one file of the new release (`relative` below the source folder, `name` its file name,
    // `content` and `check` its bytes and check value, `packedSize` its zlib stream's size): writes
    // a patch into `serverFolder` against every earlier content that differs and gives a patch small
    // enough, in the releases' order and at most kMaxPatchBases, and returns the patch groups for its index
    // entry in `groups`, in order. `scratch` is a file the method may use. False with `error` when a patch
    // cannot be written.
    bool WritePatches(const std::wstring& relative, const std::wstring& name, const std::string& content,
                      const std::wstring& check, uint64_t packedSize, const std::wstring& serverFolder,
                      const std::wstring& scratch, std::vector<PatchBase>* groups, PatchTotals* totals,
                      std::wstring* error);

private:
    struct Release {
        std::wstring folder;  // a source folder ending in "\", or a tree's channel folder
        bool published = false;
        ReleaseStreams streams;  // published
    };
    // The release's content of a file, when it has one of at most the unpacking limit.
    bool Content(const Release& release, const std::wstring& relative, const std::wstring& scratch,
                 std::string* bytes) const;

    std::vector<Release> releases_;
};

}  // namespace qor
