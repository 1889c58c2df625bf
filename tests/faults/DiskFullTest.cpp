// The disk fills up while the job stages files and while it puts them in place. Runs from a
// small tmpfs (tests/faults/disk-full.sh copies this program there), so the program folder's
// disk is the one that fills.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/faults/FaultSupport.h"

namespace qortest {

namespace {

// Fills the program folder's disk up to `leave` free bytes with one file; removed when destroyed.
class Filler {
public:
    explicit Filler(ULONGLONG leave) : path_(ExeFolder() + L"filler.bin") {
        HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        std::string block(64 * 1024, '\x5a');
        ULONGLONG written = 0;
        DWORD put = 0;
        while (::WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &put, nullptr) &&
               put == block.size())
            written += put;
        // The disk is full now; give back what the caller wants free.
        LARGE_INTEGER size;
        size.QuadPart = static_cast<LONGLONG>(written > leave ? written - leave : 0);
        ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
        ok_ = written > leave;
    }
    ~Filler() { ::DeleteFileW(path_.c_str()); }
    bool Ok() const { return ok_; }

private:
    std::wstring path_;
    bool ok_ = false;
};

class DiskFull : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        UseHealthyServer();
    }
};

}  // namespace

TEST_F(DiskFull, StagingAndApplyingOnAFullDiskChangeNothingAndALaterRunCompletes) {
    TwoVersionChannel channel(L"nd", {{L"a.bin", 1536 * 1024}, {L"b.bin", 1536 * 1024}});
    ASSERT_TRUE(channel.Published());

    {  // Staging: the first download does not fit.
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate();
        LogTail log(UpdateLogPath());
        int result = 0;
        {
            Filler filler(1024 * 1024);
            ASSERT_TRUE(filler.Ok());
            result = RunJob({L"nd"});
        }
        const bool logged = log.Has(L"本地文件:nd\\a.bin 失败，错误码");
        const bool unchanged = SnapshotOutsideUpdate() == before;
        EXPECT_TRUE(result == static_cast<int>(0x80000017) || result == static_cast<int>(0x80000059))
            << Hex(result);
        EXPECT_TRUE(logged);
        EXPECT_TRUE(unchanged);
        EXPECT_TRUE(channel.AllOld());
        const int healthy = RunJob({L"nd"});
        EXPECT_EQ(healthy, 1);
        EXPECT_TRUE(channel.AllNew());
        std::printf("disk full while staging: %s\n", Hex(result).c_str());
        RecordFault("disk full while staging",
                    result < 0 && logged && unchanged && healthy == 1 && channel.AllNew(), channel.Lost());
    }
    {  // Applying: the staging copies are there, the copy beside the destination does not fit.
        channel.ResetToOld(true);
        LogTail log(UpdateLogPath());
        int result = 0;
        int leftovers = 0;
        {
            Filler filler(512 * 1024);
            ASSERT_TRUE(filler.Ok());
            result = RunJob({L"nd"});
            EXPECT_TRUE(channel.AllOld());
            for (const std::wstring& name : ListNames(ExeFolder() + L"nd"))
                if (name.find(L".{") != std::wstring::npos) ++leftovers;
        }
        const bool logged = log.Has(L"更新文件：nd\\a.bin 失败，错误码:" + std::to_wstring(result) + L"。");
        EXPECT_EQ(Hex(result), Hex(static_cast<int>(0x80070070)));  // ERROR_DISK_FULL
        EXPECT_TRUE(logged);
        EXPECT_EQ(leftovers, 0);
        const int lostAtFault = channel.Lost();
        const int healthy = RunJob({L"nd"});
        EXPECT_EQ(healthy, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("disk full while applying",
                    result < 0 && logged && leftovers == 0 && healthy == 1 && channel.AllNew(),
                    lostAtFault + channel.Lost());
    }
}

}  // namespace qortest
