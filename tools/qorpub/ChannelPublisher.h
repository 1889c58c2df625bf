// Writes the server-side tree of one update channel from a folder of the module's files:
//   <out>/dravo/2011/addval/<channel>/index<channel>.dat   the top index (zlib stream)
//   .../<sub>/index.dat                                    sub-indexes, one per first-level folder
//   .../<sub>[<rp>]<check value>                           every file as a zlib stream
//   .../<sub>[<rp>]<check value>                           patches against earlier releases (zstd)
// where <rp> (the entry's RP) is "" or, in a server folder of more than kFlatServerFolderStreams
// files, the stream's first two hex digits and "/", its patches beside it,
// so that a plain static web server can serve <out> as the update server's base address.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/qorpub/PreviousReleases.h"
#include "transfer/UnpackFile.h"
#include "tools/qorpub/StagedFiles.h"

namespace qor {

struct PublishOptions {
    std::wstring sourceFolder;  // the module's files as they should appear beside the program
    std::wstring channel;
    std::wstring outputRoot;    // becomes the server's base address
    bool splitFolders = false;  // one sub-index per first-level folder (top-level files in "_root/")
    // Earlier releases, newest first (published trees or source folders): every file that changed
    // since one of them gets a patch against it beside its full file, named in its section.
    std::vector<std::wstring> previous;
    // Besides those, the releases recorded in the output's history (ReleaseHistory); false: no
    // patches at all.
    bool patches = true;
    // An entry that cannot be published (link, special file, unreadable) stops the run instead of
    // being left out with a warning.
    bool strict = false;
    // The largest file published (--max-file-mb, FileLimitOfMiB); files are packed in blocks, and
    // those past kMaxUnpackedSize get no patches.
    uint64_t maxFileBytes = kMaxUnpackedSize;
    // The indexes stay under temporary names, listed in the result, so that the manifest signed
    // over them can go in place right after them (PutStagedFilesInPlace).
    bool holdIndexes = false;
    // Called now and then on a large tree (every kProgressFiles files): files done, of all, and
    // the bytes read so far.
    std::function<void(size_t done, size_t total, uint64_t bytes)> progress;
};

constexpr size_t kProgressFiles = 1000;

// A server folder listing more files than this spreads their streams and patches over sub-folders
// named by the streams' first two hex digits (RP=3f/). Creating a file costs time in proportion to
// the names already in its folder on some systems (Wine compares a new name with every name there),
// which made publishing grow with the square of a folder's size. Up to this many streams, with
// their patches, a folder is small enough for that to cost little, and small trees stay flat.
constexpr size_t kFlatServerFolderStreams = 256;

struct PublishResult {
    bool ok = false;
    std::wstring error;
    std::vector<std::wstring> warnings;  // entries of the source left out, one line each
    size_t files = 0;
    size_t indexes = 0;
    PatchTotals patches;
    std::vector<StagedFile> staged;  // with holdIndexes: sub-indexes first, the top index last
    size_t earlierReleases = 0;      // the releases patches were made against
};

// Every file goes under a temporary name and is renamed into place, streams and patches as they
// are written, then the sub-indexes and the top index last (back to back), so a server serving
// the folder meanwhile never shows a file half-written, nor an index naming a stream not there.
PublishResult PublishChannel(const PublishOptions& options);

// Writes `bytes` as one zlib stream, the form of every file and index on the server. Tests use it
// to serve indexes and files they write by hand.
bool PackBytes(const std::string& bytes, const std::wstring& destination);

}  // namespace qor
