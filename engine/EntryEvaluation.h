// Evaluation of leaf index entries against the local files: which files must be fetched.
#pragma once

#include "engine/IndexEntry.h"

namespace qor {

// Missing file, or a folder or link in its place that could be removed: yes. Otherwise by the
// entry's compare mode. Always finishes the entry's module-log line.
bool NeedsUpdate(const IndexEntry& entry);

// Tests stand in for what the file system reports about an entry's path: its attributes (as
// GetFileAttributes gives them) and reparse tag. Null: the system's.
using ReparseReader = void (*)(const std::wstring& path, unsigned long* attributes, unsigned long* tag);
void SetReparseReaderForTesting(ReparseReader reader);

}  // namespace qor
