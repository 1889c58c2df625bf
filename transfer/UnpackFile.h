// Unpacking of a downloaded file that the server sends as a zlib stream.
#pragma once
#include <cstdint>

namespace qor {

// Largest unpacked size accepted by default, and the most whose whole content may be held in memory
// (patches, indexes).
constexpr unsigned long kMaxUnpackedSize = 64ul * 1024 * 1024;

// What a raised limit for files may reach: the index gives sizes (FS, SFS) in 32 bits, so
// 4096 MiB stands for one byte less than 4 GiB.
constexpr uint64_t kLargestFileLimit = 0xFFFFFFFFull;
constexpr long kMinFileLimitMiB = 64;
constexpr long kMaxFileLimitMiB = 4096;

// The file limit of a setting in MiB (maxfile=, --max-file-mb): 64 to 4096, a value outside taken
// as the nearest bound.
constexpr uint64_t FileLimitOfMiB(long mib) {
    const long bounded =
        mib < kMinFileLimitMiB ? kMinFileLimitMiB : (mib > kMaxFileLimitMiB ? kMaxFileLimitMiB : mib);
    const uint64_t bytes = static_cast<uint64_t>(bounded) * 1024 * 1024;
    return bytes > kLargestFileLimit ? kLargestFileLimit : bytes;
}

// The longest zlib stream deflate writes for `unpacked` bytes with its default window and memory
// (zlib's own deflateBound for them, at any level): content that does not compress goes into
// stored blocks of up to 64 KiB, 5 bytes each, so the stream is barely larger than its content.
constexpr uint64_t MaxPackedSize(uint64_t unpacked) {
    return unpacked + (unpacked >> 12) + (unpacked >> 14) + (unpacked >> 25) + 13;
}
// What a stream within the unpacking limit may need: the bound of a body with no size of its own.
constexpr uint64_t kMaxPackedSize = MaxPackedSize(kMaxUnpackedSize);

// Unpacks source (a zlib stream) into destination, replacing it, in blocks: memory stays small
// whatever the sizes. False when a path is null, the source cannot be read, the data does not
// unpack, the result is larger than `maxUnpacked`, or the destination cannot be written in full; a
// failed unpack leaves an existing destination as it was (the text goes beside it first, and that
// copy is gone again either way).
bool UnpackFile(const wchar_t* source, const wchar_t* destination, uint64_t maxUnpacked = kMaxUnpackedSize);

}  // namespace qor
