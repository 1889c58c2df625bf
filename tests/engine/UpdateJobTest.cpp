#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "engine/IndexFileDownload.h"
#include "engine/IndexWalk.h"
#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/JobTestSupport.h"
#include "tests/support/NoiseBytes.h"
#include "transfer/HttpTransfer.h"

namespace qortest {

namespace {

// Every test starts from a program folder without the channels' files or staging copies.
class UpdateJobRun : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        UseNginx();
    }
    // A module's source folder (what the program folder should end up holding), outside it.
    std::wstring Source(const std::wstring& channel) const {
        return ExeFolder() + L"..\\sources\\" + channel + L"\\";
    }
    void Publish(const std::wstring& channel, bool split = false) {
        RemoveTree(ChannelFolder(channel));
        ASSERT_EQ(RunQorpub(std::wstring(split ? L"--split " : L"") + L"\"" + Source(channel) + L".\" " +
                            channel + L" \"" + qortest::WwwPath(kWwwFolder) + L"\""),
                  0u);
    }
    void Fresh(const std::wstring& channel, const std::vector<std::pair<std::wstring, std::string>>& files) {
        RemoveTree(Source(channel));
        RemoveTree(ExeFolder() + channel);
        for (const auto& f : files) WriteWithFolders(Source(channel) + f.first, f.second);
    }
    bool InPlace(const std::wstring& channel, const std::wstring& relative) {
        return FileExists(ExeFolder() + relative) &&
               ReadFileBytes(ExeFolder() + relative) == ReadFileBytes(Source(channel) + relative);
    }
};

// The server's copy a minute old: its validators then tell later changes apart (a change within
// the second of an answer would keep them, so they are kept only for older files).
void Backdate(const std::wstring& path) { EXPECT_TRUE(BackdateFile(path, 60)) << qor::ToUtf8(path); }

// The status nginx gave the request whose line names `path`, or "" when there is none.
std::string StatusOf(size_t mark, const std::string& path) {
    return qortest::LogStatus(qortest::LogLineWith(qortest::AccessLogSince(mark), path + " "));
}

}  // namespace

TEST_F(UpdateJobRun, FullUpdateThenUpToDateThenOneChangedFile) {
    Fresh(L"ej1",
          {{L"ej1\\a.dll", ""}, {L"ej1\\b.txt", "plain text"}, {L"ej1\\sub\\c.bin", NoiseBytes(100000, 1)}});
    ASSERT_TRUE(::CopyFileW(FixturePath(L"ver_2_0_0_1.dll").c_str(), (Source(L"ej1") + L"ej1\\a.dll").c_str(),
                            FALSE));
    Fresh(L"ej2", {{L"ej2\\p.dat", NoiseBytes(5000, 2)}, {L"ej2x\\q.dat", "q"}, {L"ej2_top.txt", "top"}});
    RemoveTree(ExeFolder() + L"ej2x");
    ::DeleteFileW((ExeFolder() + L"ej2_top.txt").c_str());
    Publish(L"ej1");
    Publish(L"ej2", true);

    size_t mark = qortest::AccessLogMark();
    EXPECT_EQ(RunJob({L"ej1", L"ej2"}), 1);
    for (const wchar_t* f : {L"ej1\\a.dll", L"ej1\\b.txt", L"ej1\\sub\\c.bin"})
        EXPECT_TRUE(InPlace(L"ej1", f)) << qor::ToUtf8(f);
    for (const wchar_t* f : {L"ej2\\p.dat", L"ej2x\\q.dat", L"ej2_top.txt"})
        EXPECT_TRUE(InPlace(L"ej2", f)) << qor::ToUtf8(f);
    // 2 top indexes, 3 sub-indexes, 6 files.
    EXPECT_EQ(Requests(mark), 11u);
    // Index downloads stay in "update" beside their texts.
    EXPECT_TRUE(FileExists(L"update\\indexej1.dat"));
    EXPECT_TRUE(FileExists(L"update\\indexej1.txt"));
    EXPECT_TRUE(FileExists(L"update\\ej2x\\index.dat"));
    EXPECT_TRUE(FileExists(L"update\\ej2x\\index.txt"));

    mark = qortest::AccessLogMark();
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ej1", L"ej2"}), 0);
    EXPECT_EQ(log.Count(L"目前已是最新版本，无需升级！"), 2u);
    EXPECT_EQ(Requests(mark), 2u);
    EXPECT_EQ(Requests(mark, "/indexej1.dat"), 1u);
    EXPECT_EQ(Requests(mark, "/indexej2.dat"), 1u);

    std::string changed = ReadFileBytes(ExeFolder() + L"ej1\\sub\\c.bin");
    changed[777] ^= 0x5A;
    WriteWithFolders(ExeFolder() + L"ej1\\sub\\c.bin", changed);
    // The staging copy of the first run still checks, so the file comes back without a transfer.
    mark = qortest::AccessLogMark();
    EXPECT_EQ(RunJob({L"ej1", L"ej2"}), 1);
    EXPECT_TRUE(InPlace(L"ej1", L"ej1\\sub\\c.bin"));
    EXPECT_EQ(Requests(mark), 2u);

    // Without it, exactly that one file travels.
    WriteWithFolders(ExeFolder() + L"ej1\\sub\\c.bin", changed);
    ASSERT_TRUE(::DeleteFileW(L"update\\ej1\\sub\\c.bin"));
    mark = qortest::AccessLogMark();
    EXPECT_EQ(RunJob({L"ej1", L"ej2"}), 1);
    EXPECT_TRUE(InPlace(L"ej1", L"ej1\\sub\\c.bin"));
    EXPECT_EQ(Requests(mark), 3u);
    EXPECT_EQ(Requests(mark, qor::ToUtf8(
                                 CheckOfBytes(ReadFileBytes(Source(L"ej1") + L"ej1\\sub\\c.bin"), L"c.bin"))),
              1u);
}

TEST_F(UpdateJobRun, ResultOfChannelTables) {
    Fresh(L"ejok", {{L"ejok\\f.dat", "fine"}});
    Publish(L"ejok");
    RemoveTree(ChannelFolder(L"ejnone"));
    struct Case {
        std::vector<std::wstring> channels;
        int result;
    } cases[] = {
        {{L"ejnone", L"ejok"}, static_cast<int>(0x80000194)},  // the last failure wins; the next channel
                                                               // still runs
        {{L"ejok", L"ejnone"}, static_cast<int>(0x80000194)},
        {{L"ejok"}, 1},
        {{L"ejok", L"ejok"}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        RemoveTree(ExeFolder() + L"ejok");
        if (c.result == 0) RunJob({L"ejok"});
        qor::ProgressState root;
        EXPECT_EQ(RunJob(c.channels, &root), c.result) << c.channels.size();
        EXPECT_EQ(root.Fraction(), 1.0);
        if (!c.channels.empty()) {
            EXPECT_TRUE(InPlace(L"ejok", L"ejok\\f.dat"));
        }
    }

    SetServer(qortest::LoopbackUrl(qortest::ClosedPort(), "/x"));
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ejok"}), static_cast<int>(0x80000007));
    EXPECT_TRUE(log.Has(L"失败，错误码：7"));
}

TEST_F(UpdateJobRun, RootProgressThroughTwoChannels) {
    // First channel up to date, second with two changed files of some size on the slow server.
    Fresh(L"ejp1", {{L"ejp1\\a.dat", "a"}});
    Fresh(L"ejp2",
          {{L"ejp2\\f1.dat", NoiseBytes(192 * 1024, 3)}, {L"ejp2\\f2.dat", NoiseBytes(192 * 1024, 4)}});
    Publish(L"ejp1");
    Publish(L"ejp2");
    EXPECT_EQ(RunJob({L"ejp1"}), 1);
    SetServer(qortest::NginxSlowUrl("engine-job"));

    qor::ProgressState root;
    std::atomic<bool> done{false};
    std::vector<double> seen;
    std::thread sampler([&] {
        double last = -1;
        while (!done.load()) {
            double f = root.Fraction();
            if (f != last) seen.push_back(last = f);
            ::Sleep(0);
        }
    });
    int result = RunJob({L"ejp1", L"ejp2"}, &root);
    done = true;
    sampler.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(root.Fraction(), 1.0);
    // The slow server spreads each file over most of a second, so the sampler sees the values
    // that stand between two steps: 0.45 once the first file is in (the second file's transfer
    // then moves on from there), and 0.9 once the download phase is done.
    auto sawFrom = [&](double low, double high) {
        for (double f : seen)
            if (f >= low - 1e-9 && f <= high + 1e-9) return true;
        return false;
    };
    EXPECT_TRUE(sawFrom(0.45, 0.46));
    EXPECT_TRUE(sawFrom(0.89, 0.9));
    for (double f : seen) EXPECT_TRUE(f <= 0.9 + 1e-9 || f == 1.0) << f;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << i;  // only forwards
}

TEST_F(UpdateJobRun, BranchSkipsMissingPairsAndVisitsSubIndexesInOrder) {
    HandTree tree(L"ejc3");
    RemoveTree(ExeFolder() + L"ejc3");
    std::string m0 = tree.Index(L"s0/", tree.File(L"s0/", "a", L"zero.dat", "0", "ejc3"));
    std::string m2 = tree.Index(L"s2/", tree.File(L"s2/", "a", L"two.dat", "2", "ejc3"));
    tree.Index(L"s1/", tree.File(L"s1/", "a", L"one.dat", "1", "ejc3"));
    tree.Index(L"", "[info]\r\nc=3\r\np0=s0/\r\nm0=" + m0 + "\r\np1=s1/\r\np2=s2/\r\nm2=" + m2 + "\r\n");

    size_t mark = qortest::AccessLogMark();
    qor::ProgressState progress;
    qor::UpdateJob job(&progress);
    job.channel = L"ejc3";
    EXPECT_EQ(qor::FetchChannelIndex(job), 0);
    ASSERT_EQ(job.entries.size(), 2u);
    EXPECT_EQ(job.entries[0].fileName, L"zero.dat");
    EXPECT_EQ(job.entries[1].fileName, L"two.dat");
    EXPECT_EQ(job.entries[1].serverFolder, L"s2/");
    EXPECT_EQ(Requests(mark, "/s1/"), 0u);

    // Once the sub-index texts are local and check, only the top index travels.
    mark = qortest::AccessLogMark();
    EXPECT_EQ(qor::FetchChannelIndex(job), 0);
    EXPECT_EQ(Requests(mark), 1u);
}

TEST_F(UpdateJobRun, StagingCopyThatAlreadyChecksIsNotFetched) {
    Fresh(L"ejst", {{L"ejst\\big.dat", NoiseBytes(20000, 5)}, {L"ejst\\small.dat", "small"}});
    Publish(L"ejst");
    WriteWithFolders(ExeFolder() + L"update\\ejst\\big.dat",
                     ReadFileBytes(Source(L"ejst") + L"ejst\\big.dat"));
    size_t mark = qortest::AccessLogMark();
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ejst"}), 1);
    EXPECT_TRUE(InPlace(L"ejst", L"ejst\\big.dat"));
    EXPECT_EQ(Requests(mark), 2u);  // the index and small.dat
    EXPECT_TRUE(log.Has(L"本地文件:ejst\\big.dat 成功"));
}

TEST_F(UpdateJobRun, DownloadThatDoesNotCheckIsTriedThreeTimes) {
    HandTree tree(L"ejbad");
    RemoveTree(ExeFolder() + L"ejbad");
    const std::string claimed = qor::ToUtf8(CheckOfBytes("what the index promised", L"bad.dat"));
    tree.Index(L"", tree.File(L"", "a", L"bad.dat", "what the server has", "ejbad", &claimed));
    size_t mark = qortest::AccessLogMark();
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ejbad"}), static_cast<int>(0x80000059));
    EXPECT_EQ(Requests(mark, claimed), 3u);
    EXPECT_TRUE(log.Has(L"本地文件:ejbad\\bad.dat 失败，错误码89"));
    EXPECT_FALSE(FileExists(L"update\\ejbad\\bad.dat"));
    EXPECT_FALSE(FileExists(L"ejbad\\bad.dat"));
}

TEST_F(UpdateJobRun, MissingFileOnTheServerStopsTheChannel) {
    Fresh(L"ej404", {{L"ej404\\a.dat", "a"}, {L"ej404\\b.dat", "b"}, {L"ej404\\c.dat", "c"}});
    Publish(L"ej404");
    const std::wstring bCheck = CheckOfBytes("b", L"b.dat");
    ASSERT_TRUE(::DeleteFileW((ChannelFolder(L"ej404") + bCheck).c_str()));
    // One file after the other, so c's turn never comes.
    SetServer(qortest::NginxUrl("engine-job"), 1);
    size_t mark = qortest::AccessLogMark();
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ej404"}), static_cast<int>(0x80000194));
    EXPECT_EQ(Requests(mark, qor::ToUtf8(bCheck)), 3u);
    EXPECT_EQ(Requests(mark, qor::ToUtf8(CheckOfBytes("c", L"c.dat"))), 0u);
    EXPECT_TRUE(log.Has(L"本地文件:ej404\\b.dat 失败，错误码404"));
    EXPECT_TRUE(FileExists(L"update\\ej404\\a.dat"));  // fetched earlier in the channel: kept
    EXPECT_FALSE(FileExists(L"update\\ej404\\b.dat"));
    EXPECT_FALSE(FileExists(L"ej404\\a.dat"));  // nothing applied
}

TEST_F(UpdateJobRun, FileInUseIsLeftToTheRestartAndTheJobStillSucceeds) {
    Fresh(L"ejlk", {{L"ejlk\\locked.dat", "v1"}, {L"ejlk\\free.dat", "v1"}});
    Publish(L"ejlk");
    ASSERT_EQ(RunJob({L"ejlk"}), 1);
    WriteWithFolders(Source(L"ejlk") + L"ejlk\\locked.dat", "v2 locked");
    WriteWithFolders(Source(L"ejlk") + L"ejlk\\free.dat", "v2 free");
    Publish(L"ejlk");

    LogTail log(UpdateLogPath());
    {
        FileHolder holder(L"lock", ExeFolder() + L"ejlk\\locked.dat");
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(RunJob({L"ejlk"}), 1);
    }
    EXPECT_TRUE(log.Has(L"更新文件：ejlk\\locked.dat 失败，此文件需重启。"));
    EXPECT_TRUE(log.Has(L"更新成功，已升级到最新版本"));
    EXPECT_EQ(ReadFileBytes(L"ejlk\\locked.dat"), "v1");
    EXPECT_EQ(ReadFileBytes(L"ejlk\\free.dat"), "v2 free");
    bool queued = false;
    for (const auto& pair : PendingRenames())
        if (EndsWithPath(pair.second, L"ejlk\\locked.dat")) queued = true;
    EXPECT_TRUE(queued);
    ForgetPendingRenamesUnder(L"\\ejlk\\");
}

TEST_F(UpdateJobRun, StopRequestedBeforeAChannelChangesNothing) {
    Fresh(L"ejstop", {{L"ejstop\\a.dat", "a"}});
    Publish(L"ejstop");
    size_t mark = qortest::AccessLogMark();
    qor::RequestStop();
    int result = RunJob({L"ejstop"});
    qor::ClearStopRequest();
    EXPECT_EQ(result, qor::kStopRequestedResult);
    EXPECT_FALSE(FileExists(L"ejstop\\a.dat"));
    EXPECT_EQ(Requests(mark), 0u);
}

// A stop requested while a file is still arriving ends that transfer through the target's cancel
// signal: the download is not finished first, nor tried again.
TEST_F(UpdateJobRun, StopRequestedDuringATransferEndsItWithoutRetrying) {
    const std::wstring www = qortest::WwwPath(L"ejstopslow");
    RemoveTree(www);
    WriteWithFolders(www + L"\\big.raw",
                     NoiseBytes(2 * 1024 * 1024, 9));  // about 8 s at the slow location's rate
    size_t mark = qortest::AccessLogMark();
    std::thread stopper([] {
        AwaitFileBytes(L"update\\ejstopslow\\big.raw", 1);  // the transfer is under way
        qor::RequestStop();
    });
    const DWORD start = ::GetTickCount();
    const int r =
        qor::DownloadAndUnpack(L"update\\ejstopslow\\big.raw", qortest::NginxSlowUrl("ejstopslow/big.raw"),
                               L"update\\ejstopslow\\big.dat", nullptr, nullptr);
    const DWORD elapsed = ::GetTickCount() - start;
    stopper.join();
    qor::ClearStopRequest();
    EXPECT_EQ(r, qor::kStopRequestedResult);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_FALSE(FileExists(L"update\\ejstopslow\\big.dat"));
    // nginx writes its line once it notices the connection went; a retry would add another.
    auto requests = [&] {
        const std::string lines = qortest::AccessLogSince(mark);
        size_t n = 0;
        const std::string path = "ejstopslow/big.raw";
        for (size_t at = lines.find(path); at != std::string::npos; at = lines.find(path, at + 1)) ++n;
        return n;
    };
    for (int i = 0; i < 30 && requests() == 0; ++i) ::Sleep(100);
    // Any retry went before the job returned: its line comes before that of a request made now.
    WriteWithFolders(www + L"\\after.dat", "after");
    qor::CQorWebFile after;
    after.path = L"update\\ejstopslow\\after.dat";
    qor::HttpTransfer(qortest::NginxUrl("ejstopslow/after.dat").c_str(), &after);
    qortest::AwaitLogSince(qortest::NginxAccessLog(), mark, "ejstopslow/after.dat");
    EXPECT_EQ(requests(), 1u);
    RemoveTree(www);
}

TEST_F(UpdateJobRun, StopRequestedDuringTheLastAttemptIsTheStopNotAFailedTransfer) {
    // Every attempt stalls until the transfer gives up; the stop comes while the third one waits.
    qor::SetStallSecondsForTesting(1);
    const std::string tag = "ejstoplast";
    const std::wstring faultLog = qortest::ServersDir() + L"\\fault.log";
    const size_t mark = qortest::ReadFileBytes(faultLog).size();
    auto attempts = [&] {
        const std::string all = qortest::ReadFileBytes(faultLog);
        const std::string lines = mark < all.size() ? all.substr(mark) : std::string();
        size_t n = 0;
        for (size_t at = lines.find(tag); at != std::string::npos; at = lines.find(tag, at + 1)) ++n;
        return n;
    };
    std::thread stopper([&] {
        for (int i = 0; i < 600 && attempts() < 3; ++i) ::Sleep(50);
        qor::RequestStop();
    });
    const int r = qor::DownloadAndUnpack(L"update\\ejstoplast\\big.raw",
                                         qortest::FaultUrl("/stall?size=100000&after=100&t=" + tag),
                                         L"update\\ejstoplast\\big.dat", nullptr, nullptr);
    stopper.join();
    qor::ClearStopRequest();
    qor::SetStallSecondsForTesting(0);
    EXPECT_EQ(attempts(), 3u);
    EXPECT_EQ(r, qor::kStopRequestedResult);
    EXPECT_FALSE(FileExists(L"update\\ejstoplast\\big.dat"));
}

}  // namespace qortest

namespace qortest {

// The top index goes out with the validators of its local copy: an unchanged server answers 304
// and the run reads the local copy with the same log lines; a republished index comes back whole
// although the old validators were sent; a local copy that is gone or does not read, or
// validators that are not sound, are asked for without conditions.
TEST_F(UpdateJobRun, TopIndexIsAskedForWithTheValidatorsOfItsLocalCopy) {
    Fresh(L"ejv", {{L"ejv\\a.dat", "first"}, {L"ejv\\b.dat", "second"}});
    Publish(L"ejv");
    const std::wstring top = ChannelFolder(L"ejv") + L"indexejv.dat";
    const std::wstring raw = L"update\\indexejv.dat", kept = L"update\\indexejv.dat.validators";
    Backdate(top);
    size_t mark = qortest::AccessLogMark();
    EXPECT_EQ(RunJob({L"ejv"}), 1);
    EXPECT_EQ(StatusOf(mark, "/indexejv.dat"), "200");
    ASSERT_TRUE(FileExists(kept));

    mark = qortest::AccessLogMark();
    LogTail log(UpdateLogPath());
    const std::string local = ReadFileBytes(raw);
    EXPECT_EQ(RunJob({L"ejv"}), 0);
    EXPECT_EQ(Requests(mark), 1u);
    EXPECT_EQ(StatusOf(mark, "/indexejv.dat"), "304");
    EXPECT_TRUE(log.Has(L"下载升级信息文件:" + qor::FromUtf8(qortest::NginxUrl("engine-job")) +
                        L"/dravo/2011/addval/ejv/indexejv.dat"));
    EXPECT_TRUE(log.Has(L"下载升级信息文件成功"));
    EXPECT_TRUE(log.Has(L"目前已是最新版本，无需升级！"));
    EXPECT_EQ(ReadFileBytes(raw), local);
    EXPECT_TRUE(FileExists(kept));

    WriteWithFolders(Source(L"ejv") + L"ejv\\b.dat", "second, changed");
    Publish(L"ejv");
    ASSERT_TRUE(FileExists(kept));  // the old validators go out with the request
    mark = qortest::AccessLogMark();
    EXPECT_EQ(RunJob({L"ejv"}), 1);
    EXPECT_EQ(StatusOf(mark, "/indexejv.dat"), "200");
    EXPECT_TRUE(InPlace(L"ejv", L"ejv\\b.dat"));

    struct Case {
        const char* label;
        std::function<void()> spoil;
    } cases[] = {
        {"local copy deleted", [&] { ::DeleteFileW(raw.c_str()); }},
        {"local copy cut in half", [&] { WriteFileBytes(raw, local.substr(0, local.size() / 2)); }},
        {"local copy that does not unpack, validators made for it",
         [&] {
             WriteFileBytes(raw, "not a stream");
             std::wstring check;
             qor::ComputeFileCheck(raw, nullptr, check);
             std::string text = ReadFileBytes(kept);
             text = text.substr(0, text.find("Copy: ")) + "Copy: " + qor::ToUtf8(check) + "\r\n";
             WriteFileBytes(kept, text);
         }},
        {"validators with a name twice",
         [&] {
             const std::string text = ReadFileBytes(kept);
             WriteFileBytes(kept, text.substr(0, text.find("\r\n") + 2) + text);
         }},
        {"validators beyond ASCII",
         [&] { WriteFileBytes(kept, "ETag: \"\xe4\xb8\xad\"\r\n" + ReadFileBytes(kept)); }},
        {"validators far too long", [&] { WriteFileBytes(kept, std::string(100000, 'a')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Validators for the current local copy first: the server's copy a minute old.
        Backdate(top);
        RunJob({L"ejv"});
        ASSERT_TRUE(FileExists(kept));
        mark = qortest::AccessLogMark();
        EXPECT_EQ(RunJob({L"ejv"}), 0);
        ASSERT_EQ(StatusOf(mark, "/indexejv.dat"), "304");

        c.spoil();
        mark = qortest::AccessLogMark();
        EXPECT_EQ(RunJob({L"ejv"}), 0);
        EXPECT_EQ(StatusOf(mark, "/indexejv.dat"), "200");
        EXPECT_TRUE(FileExists(kept));
        EXPECT_TRUE(InPlace(L"ejv", L"ejv\\a.dat"));
    }
}

// A whole job's transfers, of every channel, go over kept connections: one with connections=1,
// and no more than the files fetched at a time otherwise, the workers' kept across the channels.
TEST_F(UpdateJobRun, KeptConnectionsCarryTheWholeJob) {
    Fresh(L"ejk1",
          {{L"ejk1\\a.dat", "a"}, {L"ejk1\\b.dat", NoiseBytes(300000, 11)}, {L"ejk1\\c\\d.dat", "d"}});
    Fresh(L"ejk2", {{L"ejk2\\e.dat", "e"}, {L"ejk2x\\f.dat", NoiseBytes(70000, 12)}});
    Publish(L"ejk1");
    Publish(L"ejk2", true);
    struct Case {
        int connections;
        size_t most;  // connections the server may see
    };
    for (const Case c : {Case{1, 1}, Case{0, 3}}) {
        SCOPED_TRACE(c.connections);
        for (const wchar_t* folder : {L"ejk1", L"ejk2", L"ejk2x"}) RemoveTree(ExeFolder() + folder);
        RemoveTree(ExeFolder() + L"update");
        SetServer(qortest::NginxUrl("engine-job"), c.connections);
        const size_t mark = qortest::AccessLogMark();
        EXPECT_EQ(RunJob({L"ejk1", L"ejk2"}), 1);
        // 2 top indexes, 2 sub-indexes, 5 files.
        const std::string lines = qortest::AccessLogSince(mark);
        std::set<std::string> connections;
        size_t n = 0;
        for (size_t start = 0; start < lines.size();) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            if (line.find("/engine-job/") == std::string::npos) continue;
            ++n;
            connections.insert(qortest::LogConnection(line));
        }
        EXPECT_EQ(n, 9u);
        EXPECT_GE(c.most, connections.size()) << lines;
        if (c.connections == 1) {
            EXPECT_EQ(connections.size(), 1u) << lines;
        }
    }
    UseNginx();
}

// A server that closes the kept connection after every answer without saying so costs a new
// connection each time, and nothing else.
TEST_F(UpdateJobRun, AServerThatClosesEveryKeptConnectionStillServesTheJob) {
    Fresh(L"ejd", {{L"ejd\\a.dat", "a"}, {L"ejd\\b.dat", NoiseBytes(200000, 13)}, {L"ejd\\c.dat", "c"}});
    Publish(L"ejd", true);
    SetServer(qortest::FaultUrl("/www/drop/" + std::string() + "/engine-job"));
    const std::wstring faultLog = qortest::ServersDir() + L"\\fault.log";
    const size_t mark = ReadFileBytes(faultLog).size();
    LogTail log(UpdateLogPath());
    EXPECT_EQ(RunJob({L"ejd"}), 1);
    for (const wchar_t* f : {L"ejd\\a.dat", L"ejd\\b.dat", L"ejd\\c.dat"}) EXPECT_TRUE(InPlace(L"ejd", f));
    // The top index, the sub-index and three files, each asked for once.
    const std::string requests = ReadFileBytes(faultLog).substr(mark);
    size_t n = 0;
    for (size_t at = requests.find("GET /www/drop/"); at != std::string::npos;
         at = requests.find("GET /www/drop/", at + 1))
        ++n;
    EXPECT_EQ(n, 5u) << requests;
    EXPECT_FALSE(log.Has(L"失败"));
}

}  // namespace qortest
