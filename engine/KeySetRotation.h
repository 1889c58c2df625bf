// Rotations of the release keys delivered signed: starting from the set qorver.dat pins (or the
// last one this program folder took on top of it), the next versions the server holds are taken
// in order, each only with a threshold of the previous set and of its own, and the set reached is
// the one channels are checked against. A stored set never goes back to a lower version, and it
// binds only while qorver.dat pins the root it grew from.
#pragma once

namespace qor {

class TransferSession;
struct ReleaseKeys;

// Replaces keys->keys and keys->threshold with the set reached; one request when nothing changed
// (the next version, answered 404). A document that is refused is logged and not taken.
void TakeKeySetRotations(ReleaseKeys* keys, TransferSession* session);

}  // namespace qor
