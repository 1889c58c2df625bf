// One way of bringing an entry's staging copy: kept from an earlier run, made from a patch, the
// rest of an interrupted download asked for, or fetched whole. An entry's fetch tries its ways in order
// (EntryFetch); each says whether it applies and then either hands back a verified staging copy, leaves the
// entry to the next way, or ends it with a code.
#pragma once
#include <string>

namespace qor {

struct IndexEntry;
struct ManifestItem;
struct ProgressState;
class TransferSession;

// What every way of fetching one entry works from.
struct EntryFetchRequest {
    const IndexEntry* entry = nullptr;
    std::wstring channelBase;                     // the channel's base address
    std::wstring address;                         // the whole file's: base + server folder + SFN
    std::wstring stagingPath;                     // where the verified copy goes, below "update\"
    const ManifestItem* signedContent = nullptr;  // the manifest's item, in a signed channel
    ProgressState* progress = nullptr;            // the entry's own record
    TransferSession* session = nullptr;           // the job's transfer handle
};

// How one way ended.
struct FetchStep {
    enum class Outcome { kDone, kNext, kFailed };
    Outcome outcome = Outcome::kNext;
    int code = 0;  // with kFailed: the entry's code (a transfer code, 89, or a negative result)

    static FetchStep Done() { return {Outcome::kDone, 0}; }
    static FetchStep Next() { return {Outcome::kNext, 0}; }
    static FetchStep Failed(int code) { return {Outcome::kFailed, code}; }
};

enum class FetchedBy { kKeptCopy, kPatch, kResumed, kWholeFile };

class FetchStrategy {
public:
    virtual ~FetchStrategy() = default;
    virtual FetchedBy Kind() const = 0;
    // Whether this way can bring the entry at all; answered from the entry, without a transfer.
    virtual bool Applies(const EntryFetchRequest& request) const = 0;
    // Runs its transfers through the shared attempt loop (RunDownloadAttempts).
    virtual FetchStep Fetch(const EntryFetchRequest& request) = 0;
};

}  // namespace qor
