// Putting verified staging copies in place of the channel's local files.
#pragma once
#include <string>

#include "engine/IndexEntry.h"

namespace qor {

class UpdateJob;

// 0 when every entry is in place now or queued for the next restart; otherwise the failing
// entry's code (negative). Stops before the next file when a stop was requested.
int ApplyChannelFiles(UpdateJob& job);

// 0: the destination now holds the source's content; 1: it will at the next restart; otherwise a
// negative HRESULT. The destination is never left half-written: the copy goes to a temporary name
// beside it and is then moved over it in one step.
int ReplaceFile(const std::wstring& source, const std::wstring& destination);

// While a channel's later files are still on their way, the copy that putting `entry` in place
// needs is made beside its local file (when that file's folder exists), so that applying is left
// only the renames. Nothing is logged; a copy that fails is simply left to applying.
void MakePendingCopy(IndexEntry& entry);

// Deletes the copies MakePendingCopy made for entries that will not be put in place.
void DropPendingCopies(IndexEntryList& entries);

}  // namespace qor
