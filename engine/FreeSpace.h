// Room on the program folder's volume for a channel's downloads, asked before the first transfer:
// a volume that cannot hold them learns it before anything is fetched, not from a failed write in
// the middle of the channel.
#pragma once
#include <cstdint>

namespace qor {

class UpdateJob;

// ERROR_DISK_FULL as a result.
constexpr int kNoRoomResult = static_cast<int>(0x80070070);

// What the job's entries will write at most: for each entry, its unpacked size (FS) for the staging
// copy unless one of that size is already there from an earlier run, and its size again for the
// copy that putting it in place makes beside the local file, and a stream worth resuming once more
// for the bytes kept while it arrives.
uint64_t BytesChannelWrites(const UpdateJob& job);

// 0 when the volume has room for BytesChannelWrites (or its free space cannot be read: the
// downloads then find out as before); kNoRoomResult with one log line naming the bytes needed and
// free otherwise.
int CheckChannelFreeSpace(const UpdateJob& job);

}  // namespace qor
