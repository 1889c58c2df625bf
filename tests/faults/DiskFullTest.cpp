// A program folder's disk without room for a channel, and one that fills while the job stages
// files. Runs from a small tmpfs (tests/faults/disk-full.sh copies this program there), so the
// program folder's disk is the one that fills.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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

// Fills the disk, leaving nothing free, once `trigger` exists: the room the job saw before its
// first transfer is gone while it downloads, as when another program writes at the same time.
class LateFiller {
public:
    explicit LateFiller(std::wstring trigger)
        : thread_([this, trigger] {
              for (int i = 0; i < 30000 && !stop_; ++i) {
                  if (::GetFileAttributesW(trigger.c_str()) != INVALID_FILE_ATTRIBUTES) {
                      filler_ = std::make_unique<Filler>(0);
                      return;
                  }
                  ::Sleep(1);
              }
          }) {}
    ~LateFiller() {
        stop_ = true;
        thread_.join();
    }
    bool Filled() const { return filler_ && filler_->Ok(); }

private:
    std::atomic<bool> stop_{false};
    std::unique_ptr<Filler> filler_;
    std::thread thread_;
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
    const std::wstring noRoomLine = L"磁盘空间不足，未下载频道nd的文件：需要";

    {  // Too little room for the staging copies: refused before any transfer.
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate();
        LogTail log(UpdateLogPath());
        int result = 0;
        {
            Filler filler(1024 * 1024);
            ASSERT_TRUE(filler.Ok());
            result = RunJob({L"nd"});
        }
        const bool logged = log.Has(noRoomLine) && !log.Has(L"下载文件:");
        const bool unchanged = SnapshotOutsideUpdate() == before;
        const bool nothingStaged = ListNames(ExeFolder() + L"update\\nd").empty();
        EXPECT_EQ(Hex(result), Hex(static_cast<int>(0x80070070)));  // ERROR_DISK_FULL
        EXPECT_TRUE(logged);
        EXPECT_TRUE(unchanged);
        EXPECT_TRUE(nothingStaged);
        EXPECT_TRUE(channel.AllOld());
        const int healthy = RunJob({L"nd"});
        EXPECT_EQ(healthy, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("disk without room for staging",
                    result < 0 && logged && unchanged && nothingStaged && healthy == 1 && channel.AllNew(),
                    channel.Lost());
    }
    {  // Room at the start, filled by someone else while the first file arrives (slowly).
        channel.ResetToOld();
        SetServer(qortest::NginxSlowUrl(qor::ToUtf8(kFaultsWww)));
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate();
        LogTail log(UpdateLogPath());
        int result = 0;
        bool filled = false;
        {
            LateFiller filler(ExeFolder() + L"update\\nd\\a.bin");
            result = RunJob({L"nd"});
            filled = filler.Filled();
        }
        UseHealthyServer();
        EXPECT_TRUE(filled);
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
    {  // The staging copies are there; the copies beside the destinations do not fit.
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
        const bool logged = log.Has(noRoomLine) && !log.Has(L"更新文件：");
        EXPECT_EQ(Hex(result), Hex(static_cast<int>(0x80070070)));  // ERROR_DISK_FULL
        EXPECT_TRUE(logged);
        EXPECT_EQ(leftovers, 0);
        const int lostAtFault = channel.Lost();
        const int healthy = RunJob({L"nd"});
        EXPECT_EQ(healthy, 1);
        EXPECT_TRUE(channel.AllNew());
        RecordFault("disk without room for applying",
                    result < 0 && logged && leftovers == 0 && healthy == 1 && channel.AllNew(),
                    lostAtFault + channel.Lost());
    }
}

}  // namespace qortest
