// The highest manifest sequence a program folder accepted for a channel: a one-line file below
// "update" that lets the client refuse an older, validly signed manifest.
#pragma once
#include <cstdint>
#include <string>

namespace qor {

// The sequence file of a channel, relative to the program folder.
std::wstring SequenceFilePath(const std::wstring& channel);

// False when the file is missing or does not hold one sequence line.
bool ReadAcceptedSequence(const std::wstring& path, uint64_t* sequence);
// Written beside and moved over the old file, so a cut-off run leaves the old value or the new.
bool StoreAcceptedSequence(const std::wstring& path, uint64_t sequence);

}  // namespace qor
