// Rotations of the release keys delivered signed: starting from the set qorver.dat pins (or the
// last one this program folder took on top of it), the next versions the server holds are taken
// in order, each only with a threshold of the previous set and of its own, and the set reached is
// the one channels are checked against. A stored set never goes back to a lower version, and it
// binds only while qorver.dat pins the root it grew from.
#pragma once
#include "foundation/manifest/KeySetDocument.h"
#include "foundation/sha256/Sha256.h"

namespace qor {

class TransferSession;
struct ReleaseKeys;

// The set one run reached, kept by the update job for all its channels: the server is asked once
// per run, not once per channel.
struct KeySetReached {
    bool walked = false;
    Sha256Digest root{};  // of the keys qorver.dat pinned when it was reached
    KeySet set;
};

// Replaces keys->keys and keys->threshold with the set reached. Up to date, that costs one request
// for the newest key set, answered 304; a server without one is asked for the next version instead
// (answered 404). A document that is refused is logged and not taken. `run` (may be null) holds
// what an earlier channel of the run reached from the same root, and is then used without asking.
void TakeKeySetRotations(ReleaseKeys* keys, TransferSession* session, KeySetReached* run = nullptr);

}  // namespace qor
