// Delta updates on the client. An index entry may name binary patches against earlier versions of
// its file: per base, the base content's check value (PB<i>), the patch's server name (PS<i>, beside
// the full file) and its size (PZ<i>). An entry whose local file is one of the bases is brought up
// to date from that patch; anything that goes wrong on the way leaves the whole-file download to do
// the work, as it does for every entry without patches.
#pragma once
#include <string>

#include "engine/IndexEntry.h"

namespace qor {

struct ManifestItem;
struct ProgressState;
class TransferSession;

// False when qorver.dat beside the program says [qor] patches=0: patch keys are then not read at
// all, as by a client that knows nothing of them.
bool PatchesEnabled();

enum class PatchOutcome {
    kNotTried,  // no patches, the local file is none of the bases, or a stop was requested
    kPatched,   // the staging copy was made from a patch and has the entry's check value
    kFellBack,  // a patch was tried and failed; one line in the update log says why
};

// For an entry that needs updating and has no current staging copy: when its local file's check value is one
// of the entry's bases, fetches that patch (kDownloadAttempts attempts, into memory, never much more than its
// PZ), applies it to the local file's content and writes the result as the staging copy, only when the result
// has the entry's check value (and, with `signedContent`, the signed SHA-256 and size). The local file is
// read once, and only when the entry names a base. `session` (may be null) is the job's transfer handle.
PatchOutcome DownloadByPatch(const IndexEntry& entry, const std::wstring& channelBase,
                             const std::wstring& stagingPath, ProgressState* progress,
                             const ManifestItem* signedContent, TransferSession* session);

}  // namespace qor
