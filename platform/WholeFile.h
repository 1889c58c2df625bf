// Whole-file reads and writes for small files the program and its tools keep: manifests, keys,
// sequence numbers.
#pragma once
#include <string>

namespace qor {

// Reads the whole file (sharing reading only) into `bytes`, sized once so no copy is left behind in
// freed memory. False when it is missing, larger than `maxBytes` or cannot be read to its end.
bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string* bytes);

// Writes the bytes beside the file and moves them over it, so a reader sees the old content or the
// new, never a part. False (and nothing changed) when either step fails.
bool WriteFileReplacing(const std::wstring& path, const std::string& bytes);

}  // namespace qor
