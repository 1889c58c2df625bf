// The update job: brings a list of member modules (update channels) up to date one after the other.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelTrust.h"
#include "engine/IndexEntry.h"

namespace qor {

struct KeySetReached;
struct ProgressState;
class KeptWorkers;
class TransferSession;

// Input of RunUpdateJob; owned by the caller and never changed by the job, so the dialog's retry
// can run the job again on the same parameters.
struct UpdateJobParams {
    const std::vector<std::wstring>* modules = nullptr;  // channel names, in order
    ProgressState* rootProgress = nullptr;               // the record the dialog polls, or null
};

// The record of one channel's work (or of one installer package). Construction logs the program's
// path, version and command line and makes the program's folder the current directory, so every
// relative path of the engine ("update\...", entries' local paths) resolves there.
class UpdateJob {
public:
    explicit UpdateJob(ProgressState* progress);
    ~UpdateJob() = default;
    UpdateJob(const UpdateJob&) = delete;
    UpdateJob& operator=(const UpdateJob&) = delete;

    std::wstring channel;         // module name; for an installer job the "install" value's text
    std::wstring package;         // installer jobs only
    IndexEntryList entries;       // the entries that need updating
    unsigned refusedEntries = 0;  // entries of the index that were refused: the channel cannot succeed
    ProgressState* progress = nullptr;
    ChannelTrust trust;       // a signed channel's accepted manifest; unsigned without a release key
    ReleaseKeys releaseKeys;  // the keys it was checked against, rotations taken
    // The job's transfer handle, shared by every channel so their transfers reuse one kept
    // connection (over https, with more than one connection, the workers' shared ones); null: each
    // step makes one of its own.
    TransferSession* session = nullptr;
    // The handles of the workers that fetch a channel's files beside `session` and their shared
    // connections, kept across the job's channels like it; null: each channel makes its own.
    KeptWorkers* workers = nullptr;
    // The release keys' rotations the job's first signed channel reached, for the later ones; null:
    // each channel asks the server.
    KeySetReached* keySetsReached = nullptr;
};

// Result: 0 nothing to update (or no parameters), 1 something was updated and nothing failed,
// negative: the code of the last channel that failed.
int RunUpdateJob(const UpdateJobParams* params);

// Thread procedure form: the exit code is RunUpdateJob's result.
DWORD WINAPI UpdateJobThreadProc(void* params);

}  // namespace qor
