// One entry's download into its staging copy, unpacked while it arrives: the codes of what the
// server may send instead of the file, and how much of a hostile body is taken.
#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "engine/DownloadAttempts.h"
#include "engine/IndexEntry.h"
#include "engine/UpdateServer.h"
#include "engine/WholeFileFetch.h"
#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/JobTestSupport.h"
#include "tests/support/NoiseBytes.h"
#include "transfer/HttpTransfer.h"
#include "transfer/UnpackFile.h"

namespace qortest {

namespace {

constexpr const wchar_t* kFolder = L"engine-entry";

std::string Packed(const std::string& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(content.data()),
              static_cast<uLong>(content.size()), 6);
    out.resize(size);
    return out;
}

// A stream that unpacks to `zeros` zero bytes, made piece by piece.
std::string PackedZeros(size_t zeros) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string in(1 << 20, '\0'), out;
    char buffer[1 << 16];
    for (size_t left = zeros; left > 0;) {
        const size_t n = left < in.size() ? left : in.size();
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(&in[0]);
        z.avail_in = static_cast<uInt>(n);
        const int flush = left ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

size_t Occurrences(const std::string& lines, const std::string& text) {
    size_t n = 0;
    for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
    return n;
}

class EntryDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        RemoveTree(qortest::WwwPath(kFolder));
        content_ = std::string(150000, 'q') + "the end";
        WriteWithFolders(qortest::WwwPath(std::wstring(kFolder) + L"\\file.z"), Packed(content_));
        check_ = CheckOfBytes(content_, L"f.dat");
    }
    size_t FaultLogSize() const { return ReadFileBytes(FaultLog()).size(); }
    size_t FaultRequests(size_t mark, const std::string& text) const {
        return Occurrences(ReadFileBytes(FaultLog()).substr(mark), text);
    }
    static std::wstring FaultLog() { return qortest::ServersDir() + L"\\fault.log"; }

    std::string content_;
    std::wstring check_;
    const std::wstring staging_ = L"update\\entry\\f.dat";
};

}  // namespace

TEST_F(EntryDownload, WhatTheServerSendsDecidesTheCode) {
    WriteWithFolders(qortest::WwwPath(std::wstring(kFolder) + L"\\trailing.z"),
                     Packed(content_) + "<html>trailing bytes</html>");
    std::wstring upper = check_;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    const std::string faultFile = "/engine-entry/file.z";
    struct Case {
        const char* label;
        std::string url;
        std::wstring expected;
        int result;
        size_t requests;  // in the fault server's log, for its addresses
    } cases[] = {
        {"the file", qortest::NginxUrl("engine-entry/file.z"), check_, 0, 0},
        {"the file, upper-case check value", qortest::NginxUrl("engine-entry/file.z"), upper, 0, 0},
        {"bytes after the stream", qortest::NginxUrl("engine-entry/trailing.z"), check_, 0, 0},
        {"another file's check value", qortest::NginxUrl("engine-entry/file.z"),
         CheckOfBytes(content_, L"other.dat"), qor::kBadDownloadCode, 0},
        {"a 404 whose body is the file", qortest::FaultUrl("/www/z404/file/" + faultFile.substr(1)), check_,
         404, 3},
        {"a 404 page", qortest::NginxUrl("engine-entry/missing.z"), check_, 404, 0},
        {"half of the stream in a whole answer", qortest::FaultUrl("/www/trunc/file/" + faultFile.substr(1)),
         check_, qor::kBadDownloadCode, 3},
        {"the connection cut mid-body", qortest::FaultUrl("/www/cut/file/" + faultFile.substr(1)), check_,
         CURLE_PARTIAL_FILE, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t mark = FaultLogSize();
        qor::ProgressState progress;
        const int r = qor::DownloadEntryFile(c.url, staging_, c.expected, &progress, nullptr, nullptr);
        EXPECT_EQ(c.result, r);
        if (r == 0) {
            EXPECT_TRUE(ReadFileBytes(staging_) == content_);
            EXPECT_EQ(1.0, progress.Fraction());
        }
        if (c.requests) {
            EXPECT_EQ(c.requests, FaultRequests(mark, faultFile));
        }
    }

    // Content with the check value but not the signed digest is not asked for again.
    qor::ManifestItem other;
    other.size = content_.size();
    const size_t mark = qortest::AccessLogMark();
    EXPECT_EQ(qor::kSignedContentDiffersResult,
              qor::DownloadEntryFile(qortest::NginxUrl("engine-entry/file.z?signed"), staging_, check_,
                                     nullptr, &other, nullptr));
    EXPECT_EQ(1u, Occurrences(qortest::AwaitLogSince(qortest::NginxAccessLog(), mark, "file.z?signed"),
                              "file.z?signed"));
}

// A stream of empty blocks unpacks to nothing, so only its packed bound ends it: at SFS when the
// index gives one, else at what deflate needs for the unpacking limit. Nothing of it is kept.
TEST_F(EntryDownload, AStreamOfEmptyBlocksEndsAtItsPackedBound) {
    for (const uint64_t bound : {uint64_t{4096}, qor::kMaxPackedSize}) {
        SCOPED_TRACE(bound);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qor::kBodyTooLargeResult,
                  qor::DownloadEntryFile(qortest::FaultUrl("/www/zempty/x/x"), staging_, check_, nullptr,
                                         nullptr, nullptr, bound));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
        EXPECT_FALSE(FileExists(staging_));
    }
}

TEST(EntryStreamBound, SfsWhenGivenElseWhatDeflateNeedsForTheContent) {
    qor::ManifestItem small, huge;
    small.size = 1000;
    huge.size = 1ull << 40;
    const struct {
        uint32_t sfs;
        const qor::ManifestItem* signedContent;
        uint64_t bound;
    } cases[] = {
        {0, nullptr, qor::kMaxPackedSize},
        {5000, nullptr, 5000},
        {0, &small, qor::MaxPackedSize(1000)},
        {5000, &small, qor::MaxPackedSize(1000)},
        {500, &small, 500},
        {0, &huge, qor::kMaxPackedSize},
        {0xFFFFFFFFu, nullptr, qor::kMaxPackedSize},
    };
    for (const auto& c : cases) {
        qor::IndexEntry entry;
        entry.serverFileSize = c.sfs;
        EXPECT_EQ(c.bound, qor::EntryStreamBound(entry, c.signedContent)) << c.sfs;
    }
    // Content that does not compress fits: zlib's own stream of it is within the bound.
    const std::string noise = NoiseBytes(300000, 9);
    EXPECT_LE(Packed(noise).size(), qor::MaxPackedSize(noise.size()));
    EXPECT_LT(qor::MaxPackedSize(noise.size()), noise.size() + noise.size() / 1000 + 64);
}

// [qor] maxfile= raises the unpacking limit, and with it the bound of an entry's stream, from 64 to
// 4096 MiB; a value outside is its nearest bound, and 4096 MiB is one byte short of 4 GiB, since
// the index's sizes have 32 bits. SFS, and a signed size, still bound the stream below that.
TEST(EntryStreamBound, MaxfileRaisesTheLimitWithinItsBounds) {
    const std::wstring dat = ExeFolder() + L"qorver.dat";
    const bool had = FileExists(dat);
    const std::string saved = had ? ReadFileBytes(dat) : std::string();
    constexpr uint64_t kMiB = 1024 * 1024;
    const struct {
        const char* setting;  // the [qor] line, none when null
        uint64_t limit;
    } cases[] = {
        {nullptr, 64 * kMiB},
        {"maxfile=100", 100 * kMiB},
        {"maxfile=10", 64 * kMiB},
        {"maxfile=-3", 64 * kMiB},
        {"maxfile=x", 64 * kMiB},
        {"maxfile=4095", 4095 * kMiB},
        {"maxfile=4096", 0xFFFFFFFFull},
        {"maxfile=99999", 0xFFFFFFFFull},
    };
    qor::ManifestItem huge, signedSize;
    huge.size = 1ull << 40;
    signedSize.size = 80 * kMiB;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        ASSERT_TRUE(WriteFileBytes(dat, std::string("[qor]\r\n") + (c.setting ? c.setting : "") + "\r\n"));
        EXPECT_EQ(c.limit, qor::GetMaxFileBytes());
        qor::IndexEntry entry;
        EXPECT_EQ(qor::MaxPackedSize(c.limit), qor::EntryStreamBound(entry, nullptr));
        EXPECT_EQ(qor::MaxPackedSize(c.limit), qor::EntryStreamBound(entry, &huge));
        EXPECT_EQ(qor::MaxPackedSize(std::min(c.limit, signedSize.size)),
                  qor::EntryStreamBound(entry, &signedSize));
        entry.serverFileSize = 200 * kMiB;
        EXPECT_EQ(std::min<uint64_t>(entry.serverFileSize, qor::MaxPackedSize(c.limit)),
                  qor::EntryStreamBound(entry, nullptr));
    }
    if (had) {
        WriteFileBytes(dat, saved);
    } else {
        ::DeleteFileW(dat.c_str());
    }
}

// A body that unpacks past the limit is refused as it arrives: the transfer ends long before the
// server has sent it all, three times over, with 89.
TEST_F(EntryDownload, ABodyThatUnpacksPastTheLimitIsRefusedWhileItArrives) {
    // 128 MiB of zeros (about 128 KiB packed), then 4 MiB the refusal never reaches; served at
    // about 256 KiB/s, the whole body would take some 17 s each time.
    const std::string body = PackedZeros(128u * 1024 * 1024) + std::string(4 * 1024 * 1024, 'x');
    WriteWithFolders(qortest::WwwPath(std::wstring(kFolder) + L"\\bomb.z"), body);
    const size_t mark = qortest::AccessLogMark();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qor::kBadDownloadCode, qor::DownloadEntryFile(qortest::NginxSlowUrl("engine-entry/bomb.z"),
                                                            staging_, check_, nullptr, nullptr, nullptr));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    // nginx logs what it sent of each of the three answers when the connection goes.
    std::string lines;
    for (int i = 0; i < 100 && Occurrences(lines = qortest::AccessLogSince(mark), "bomb.z") < 3; ++i)
        ::Sleep(50);
    EXPECT_EQ(3u, Occurrences(lines, "bomb.z"));
    for (size_t at = lines.find("bomb.z"); at != std::string::npos; at = lines.find("bomb.z", at + 1)) {
        const std::string line = qortest::LogLineWith(lines.substr(at), "bomb.z");
        const size_t status = line.find("\" 200 ");
        ASSERT_NE(std::string::npos, status) << line;
        const unsigned long sent = std::stoul(line.substr(status + 6));
        EXPECT_LT(sent, body.size() / 4) << line;
    }
    EXPECT_LE(ReadFileBytes(staging_).size(), 64u * 1024 * 1024);
}

}  // namespace qortest
