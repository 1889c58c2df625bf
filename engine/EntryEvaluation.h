// Evaluation of leaf index entries against the local files: which files must be fetched.
#pragma once

#include "engine/IndexEntry.h"

namespace qor {

// Missing file, or a folder or link in its place that could be removed: yes. Otherwise by the
// entry's compare mode. Always finishes the entry's module-log line.
bool NeedsUpdate(const IndexEntry& entry);

}  // namespace qor
