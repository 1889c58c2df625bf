// Unpacking of a downloaded file that the server sends as a zlib stream.
#pragma once

namespace qor {

// Largest unpacked size accepted.
constexpr unsigned long kMaxUnpackedSize = 64ul * 1024 * 1024;

// Unpacks source (a zlib stream) into destination, replacing it. False when a path is null, the
// source cannot be read, the data does not unpack, the result is larger than 64 MiB, or the
// destination cannot be written in full; a failed unpack leaves an existing destination as it was.
bool UnpackFile(const wchar_t* source, const wchar_t* destination);

}  // namespace qor
