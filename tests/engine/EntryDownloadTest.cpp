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
#include "engine/PartialCopy.h"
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

// A stream of 12 MB whose transfers are interrupted: what arrived is kept beside the staging copy
// and only the rest is asked for, within the run and in the next one; a server that starts over,
// answers with another version or with a range not asked for still brings the file, and nothing
// of it stays once the file is made.
TEST_F(EntryDownload, AnInterruptedStreamIsResumedWhereItsKeptBytesEnd) {
    const std::string content = NoiseBytes(12000000, 30);
    const std::string packed = Packed(content);
    const std::wstring local = qortest::WwwPath(std::wstring(kFolder) + L"\\big.z");
    WriteWithFolders(local, packed);
    const std::wstring check = CheckOfBytes(content, L"f.dat");
    const std::wstring partial = qor::PartialCopyPath(staging_, L"big.z");
    const std::string half = "range=bytes=" + std::to_string(packed.size() / 2) + "-";
    auto url = [](const std::string& mode) {
        return qortest::FaultUrl("/www/" + mode + "/big/engine-entry/big.z");
    };
    auto download = [&](const std::string& mode) {
        return qor::DownloadEntryFile(url(mode), staging_, check, nullptr, nullptr, nullptr,
                                      qor::kMaxPackedSize, L"big.z");
    };
    // What the fault server was asked for this file since `mark`, one line per answer (other tests
    // may use the server meanwhile).
    auto asked = [&](size_t mark) {
        const std::string lines = ReadFileBytes(FaultLog()).substr(mark);
        std::string out;
        for (size_t at = lines.find("ranged r"); at != std::string::npos;
             at = lines.find("ranged r", at + 1)) {
            const std::string line = qortest::LogLineWith(lines.substr(at), "ranged r");
            if (line.find("engine-entry/big.z") != std::string::npos) out += line + "\n";
        }
        return out;
    };

    struct Case {
        const char* label;
        bool keptBefore;    // a first run that left half the stream behind
        bool newVersion;    // the server's file changes between the runs (another ETag)
        const char* mode;   // the second run's server
        size_t answers;     // the second run's requests
        const char* first;  // in the second run's first request's line
        const char* sent;   // what the server logs it sent, or null
    } cases[] = {
        {"within a run: every connection cut after 5 MB", false, false, "rcut5000000", 3, "range=-",
         "sent 5000000 from 5000000 engine-entry/big.z"},
        {"across runs: the rest in one answer", true, false, "rcut8000000", 1, half.c_str(), nullptr},
        {"another version: the server starts over", true, true, "rcut8000000", 2, half.c_str(),
         "sent 8000000 from 0 engine-entry/big.z"},
        {"a 200 to the range asked for", true, false, "rnorange", 1, half.c_str(), nullptr},
        {"a wrong range: refused, then the whole file", true, false, "rwrong", 2, half.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::DeleteFileW(partial.c_str());
        if (c.keptBefore) {
            // Half the stream, four times over: nothing new after the first, so the run ends.
            const size_t mark = FaultLogSize();
            EXPECT_EQ(CURLE_PARTIAL_FILE, download("rhalf"));
            EXPECT_EQ(4u, Occurrences(asked(mark), "ranged rhalf"));
            EXPECT_FALSE(FileExists(staging_));
            ASSERT_TRUE(qor::PartialCopyKept(partial));
        }
        if (c.newVersion) {
            ::Sleep(20);
            WriteWithFolders(local, packed);
        }
        const size_t mark = FaultLogSize();
        EXPECT_EQ(0, download(c.mode));
        const std::string lines = asked(mark);
        EXPECT_EQ(c.answers, Occurrences(lines, "ranged r")) << lines;
        EXPECT_NE(std::string::npos, lines.substr(0, lines.find('\n')).find(c.first)) << lines;
        if (c.sent) {
            EXPECT_NE(std::string::npos, ReadFileBytes(FaultLog()).find(c.sent, mark)) << c.sent;
        }
        EXPECT_TRUE(ReadFileBytes(staging_) == content);
        EXPECT_FALSE(FileExists(partial));
    }
}

// Bytes kept for one server name are of one version of the file: another name's go.
TEST(PartialCopies, OnlyTheCurrentServerNamesCopyStays) {
    ::SetCurrentDirectoryW(ExeFolder().c_str());
    RemoveTree(ExeFolder() + L"update");
    const std::wstring staging = L"update\\entry\\f.dat";
    for (const wchar_t* name : {L"a.z", L"b.z"}) WriteWithFolders(qor::PartialCopyPath(staging, name), "x");
    WriteWithFolders(qor::PartialCopyPath(L"update\\entry\\g.dat", L"a.z"), "x");
    qor::DropPartialCopies(staging, L"b.z");
    EXPECT_FALSE(FileExists(qor::PartialCopyPath(staging, L"a.z")));
    EXPECT_TRUE(FileExists(qor::PartialCopyPath(staging, L"b.z")));
    EXPECT_TRUE(FileExists(qor::PartialCopyPath(L"update\\entry\\g.dat", L"a.z")));
    qor::DropPartialCopies(staging);
    EXPECT_FALSE(FileExists(qor::PartialCopyPath(staging, L"b.z")));
}

// An attempt that brought new bytes is not one of the three: a line that keeps dropping still
// delivers; three in a row without anything new end the loop.
TEST(DownloadAttempts, AttemptsThatBringNewBytesDoNotCount) {
    for (const int growing : {0, 5}) {
        SCOPED_TRACE(growing);
        uint64_t kept = 50;
        int calls = 0;
        const int r = qor::RunDownloadAttempts(
            nullptr,
            [&](bool*) {
                ++calls;
                if (calls <= growing) kept += 100;
                // Fewer bytes than the most held (a server that started over) are nothing new.
                if (calls == growing + 1) kept = 20;
                return CURLE_PARTIAL_FILE;
            },
            [&] { return kept; });
        EXPECT_EQ(CURLE_PARTIAL_FILE, r);
        EXPECT_EQ(growing + qor::kDownloadAttempts, calls);
    }
}

}  // namespace qortest
