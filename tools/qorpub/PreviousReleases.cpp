/*
 * Holds the earlier releases of a channel and makes patches from their files to the new ones. Load
 * and AddRecorded fill one ordered list, Content fetches a file's old bytes from a release of
 * either kind, and WritePatches goes through the list for one new file, writing the patches worth
 * having and describing them for the index section. Load clears the list, so recorded releases
 * have to be added after it.
 */
#include "tools/qorpub/PreviousReleases.h"

#include <windows.h>

#include "foundation/patch/ZstdPatch.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/FileCheck.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool PreviousReleases::Load(const std::vector<std::wstring>& folders, const std::wstring& channel,
                            std::wstring* error) {
    releases_.clear();
    if (folders.size() > kMaxPreviousReleases) {
        *error = L"at most " + std::to_wstring(kMaxPreviousReleases) + L" earlier releases (--previous)";
        return false;
    }
    for (const std::wstring& given : folders) {
        Release release;
        std::wstring folder = LocalSeparators(given);
        if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
        if (!IsFolder(folder)) {
            *error = L"not a folder: " + given;
            return false;
        }
        const std::wstring channelFolder = ChannelFolder(folder, channel);
        // The channel's top index decides the kind: with it the folder is read as a published
        // tree, without it as a plain source folder whose files are used directly.
        if (IsFile(channelFolder + L"index" + channel + L".dat")) {
            PublishedTree tree;
            if (!ReadPublishedTree(channelFolder, channel, &tree)) {
                *error = L"no scratch folder in the system's temporary folder";
                return false;
            }
            // Files the tree serves in good order are bases; a fault elsewhere in it only means fewer.
            release.published = true;
            // Stream paths are relative to the channel folder, not to the folder given.
            release.folder = channelFolder;
            release.streams = tree.locals;
        } else {
            release.folder = folder;
        }
        releases_.push_back(std::move(release));
    }
    return true;
}

// Goes behind the releases already held, so when a file reaches kMaxPatchBases, those added
// earlier are served first.
void PreviousReleases::AddRecorded(const std::wstring& channelFolder, const ReleaseStreams& streams) {
    Release release;
    release.folder = channelFolder;
    release.published = true;
    release.streams = streams;
    releases_.push_back(std::move(release));
}

bool PreviousReleases::Content(const Release& release, const std::wstring& relative,
                               const std::wstring& scratch, std::string* bytes) const {
    if (!release.published) return ReadWholeFile(release.folder + relative, kMaxUnpackedSize, bytes);
    auto it = release.streams.find(relative);
    // The file did not exist in that release or was not served in good order; WritePatches then
    // passes on to the next release.
    if (it == release.streams.end()) return false;
    const std::wstring stream = release.folder + LocalSeparators(FromUtf8(it->second));
    // A published file is stored packed, so it goes through the scratch file, which is deleted
    // whether or not this worked. Calls sharing one scratch path must not overlap.
    const bool ok =
        UnpackFile(stream.c_str(), scratch.c_str()) && ReadWholeFile(scratch, kMaxUnpackedSize, bytes);
    ::DeleteFileW(scratch.c_str());
    return ok;
}

bool PreviousReleases::WritePatches(const std::wstring& relative, const std::wstring& name,
                                    const std::string& content, const std::wstring& check,
                                    uint64_t packedSize, const std::wstring& serverFolder,
                                    const std::wstring& scratch, std::vector<PatchBase>* groups,
                                    PatchTotals* totals, std::wstring* error) {
    groups->clear();
    for (const Release& release : releases_) {
        // The limit counts patches kept, not releases tried: releases without the file, or with it
        // unchanged, use up no place.
        if (groups->size() >= kMaxPatchBases) break;
        std::string base;
        if (!Content(release, relative, scratch, &base)) continue;
        // A client whose file has this check value takes this group's patch.
        const std::wstring baseCheck = ComputeBytesCheck(base.data(), base.size(), name.c_str());
        if (AsciiFoldEqual(baseCheck, check)) continue;  // unchanged since that release
        bool seen = false;
        // Two releases with the same old content need one patch, since the client picks its group
        // by the check value of the file it has.
        for (const PatchBase& group : *groups) seen = seen || AsciiFoldEqual(group.baseCheck, baseCheck);
        if (seen) continue;
        std::string patch;
        if (!CreatePatch(base, content, kMaxUnpackedSize, &patch)) {
            *error = L"cannot make a patch of " + relative + L" against " + release.folder;
            return false;
        }
        // A percentage test without division: for a full stream of 200 bytes a patch may have up
        // to 2 * kPatchPercentOfFull bytes, that limit included.
        if (patch.size() * 100 > packedSize * kPatchPercentOfFull) continue;  // not worth a request
        const std::wstring patchName = ComputeBytesCheck(patch.data(), patch.size(), name.c_str());
        // Written before the group is added, so a section does not name a patch that failed to
        // reach the folder.
        if (!WriteFileReplacing(serverFolder + patchName, patch)) {
            *error = L"cannot write " + serverFolder + patchName;
            return false;
        }
        groups->push_back(PatchBase{baseCheck, patchName, static_cast<uint32_t>(patch.size())});
        ++totals->patches;
        totals->patchBytes += patch.size();
        // Added once per patch, not per file: a 1000-byte stream with two patches adds 2000, which
        // matches the sum of patch sizes it is set against.
        totals->patchedFullBytes += packedSize;
    }
    return true;
}

}  // namespace qor
