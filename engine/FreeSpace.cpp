#include "engine/FreeSpace.h"

#include <windows.h>

#include <string>

#include "engine/UpdateJob.h"
#include "engine/WholeFileFetch.h"
#include "foundation/log/LogWriter.h"
#include "platform/ModulePath.h"
#include "platform/PathSeparators.h"
#include "platform/WholeFile.h"

namespace qor {

uint64_t BytesChannelWrites(const UpdateJob& job) {
    uint64_t total = 0;
    for (const IndexEntry& entry : job.entries) {
        const uint64_t size = entry.fileSize;
        // A staging copy of the right size is most likely the one an earlier run kept: it is
        // taken as it is, or rewritten in place at the same size.
        uint64_t kept = 0;
        const std::wstring staging = L"update\\" + LocalSeparators(entry.subPath) + entry.localPath;
        if (!FileSizeOf(staging, &kept) || kept != size) total += size;
        total += size;
        // A stream worth resuming is also kept as it arrives, until the file is made.
        if (WorthResuming(entry, nullptr)) total += entry.serverFileSize;
    }
    return total;
}

int CheckChannelFreeSpace(const UpdateJob& job) {
    const std::wstring folder = GetProgramFolder();
    ULARGE_INTEGER available;
    if (folder.empty() || !::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
    const uint64_t needed = BytesChannelWrites(job);
    if (needed <= available.QuadPart) return 0;
    WriteUpdateLog(L"磁盘空间不足，未下载频道%s的文件：需要%s字节，程序所在磁盘可用%s字节，错误码：0x%08X",
                   job.channel.c_str(), std::to_wstring(needed).c_str(),
                   std::to_wstring(available.QuadPart).c_str(), static_cast<unsigned>(kNoRoomResult));
    return kNoRoomResult;
}

}  // namespace qor
