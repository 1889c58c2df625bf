// Whole-file reads and writes: manifests, keys, sequence numbers, files a patch made, what the
// publisher writes.
#pragma once
#include <cstdint>
#include <string>

namespace qor {

// Reads the whole file (sharing reading only) into `bytes`, sized once so no copy is left behind in
// freed memory. False when it is missing, larger than `maxBytes` or cannot be read to its end.
bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string* bytes);

// The size of the file at `path`; false when there is none (a folder is none).
bool FileSizeOf(const std::wstring& path, uint64_t* size);

// Creates the file anew (replacing one that is there, readable by others meanwhile) with exactly
// these bytes. False when it cannot be created or written in full.
bool WriteWholeFile(const std::wstring& path, const void* data, size_t size);

// Writes the bytes beside the file and moves them over it, so a reader sees the old content or the
// new, never a part. False (and nothing changed) when either step fails.
bool WriteFileReplacing(const std::wstring& path, const std::string& bytes);

}  // namespace qor
