// The check value by which an index file names the content of a file, and the CRC-32 it gives
// beside it.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/sha256/Sha256.h"

namespace qor {

// check = MD5 of ( lower-case hex MD5 of the file's content + name, folded to lower case, in the
// thread's ANSI code page, cut to as many bytes as the text has UTF-16 units ), as 32 lower-case
// hex digits. name may be null. False (check untouched) when the file cannot be opened or read.
bool ComputeFileCheck(const std::wstring& path, const wchar_t* name, std::wstring& check);
// The same, and the SHA-256 and size of the content from the same read (a signed channel's check).
bool ComputeFileCheck(const std::wstring& path, const wchar_t* name, std::wstring& check,
                      Sha256Digest* digest, uint64_t* size);
// The check value's second half, for a caller that has the content's MD5 digest already.
std::wstring CheckValueFromDigest(const uint8_t digest[16], const wchar_t* name);
// The check value of content already in memory.
std::wstring ComputeBytesCheck(const void* data, size_t size, const wchar_t* name);

// CRC-32 (zlib's) of a file read in 4,096-byte blocks. Not openable: true with CRC 0 (a file held
// open without read sharing counts as changed). A failed read: false.
bool ComputeFileCrc32(const std::wstring& path, uint32_t* crc);

}  // namespace qor
