// The patch keys of an index entry: per base, the base content's check value (PB<i>), the patch's
// server name (PS<i>, beside the full file) and its size (PZ<i>). PatchFetch uses them.
#pragma once
#include <string>
#include <vector>

#include "engine/IndexEntry.h"

namespace ZUIni {
class SectionHandle;
}

namespace qor {

// Patch groups read from one section; keys of further groups are ignored.
constexpr unsigned kMaxPatchBases = 3;

// False when qorver.dat beside the program says [qor] patches=0: patch keys are then not read at
// all, as by a client that knows nothing of them.
bool PatchesEnabled();

// The patch groups of an entry's section, in the order of their numbers. A group whose base or
// server name is not 32 hexadecimal digits, or whose size is not a plain decimal number from 1 to
// the unpacking limit, is left out.
std::vector<PatchBase> ReadPatchBases(const ZUIni::SectionHandle& section);

}  // namespace qor
