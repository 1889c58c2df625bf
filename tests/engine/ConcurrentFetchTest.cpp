// A channel's files fetched several at a time: what the logs, the bar and the result show is what
// one file after the other shows, whatever order the server answers in; the first failing file in
// the index's order ends the channel, and a stop ends every transfer under way. Over https the
// transfers share one HTTP/2 connection, each still checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "engine/FetchBatch.h"
#include "engine/KeptWorkers.h"
#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "platform/UniqueHandle.h"
#include "tests/engine/JobTestSupport.h"
#include "tests/support/NoiseBytes.h"
#include "transfer/HttpTransfer.h"
#include "transfer/TransferSession.h"

namespace qortest {

namespace {

constexpr size_t kFileBytes = 200 * 1024;

size_t TlsLogMark() { return ReadFileBytes(qortest::NginxTlsAccessLog()).size(); }

// The TLS server's log lines since `mark` that hold `part` and not `except`, once there are
// `count` of them or after a few seconds.
std::vector<std::string> TlsLinesSince(size_t mark, size_t count, const std::string& part,
                                       const std::string& except) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300 && lines.size() < count; ++i) {
        if (i) ::Sleep(10);
        lines.clear();
        const std::string all = ReadFileBytes(qortest::NginxTlsAccessLog());
        const std::string since = mark < all.size() ? all.substr(mark) : std::string();
        for (size_t start = 0; start < since.size();) {
            size_t end = since.find('\n', start);
            if (end == std::string::npos) end = since.size();
            const std::string line = since.substr(start, end - start);
            start = end + 1;
            if (line.find(part) != std::string::npos && line.find(except) == std::string::npos)
                lines.push_back(line);
        }
    }
    return lines;
}

// A channel "ejc" of files a.dat, b.dat, ... in that order, served by the fault server in `mode`
// for the file whose name (its check value) the test picks.
class ConcurrentFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        RemoveTree(ExeFolder() + L"ejc");
    }
    void TearDown() override {
        qor::ClearStopRequest();
        UseNginx();
    }

    void Make(int files, size_t bytes = kFileBytes) {
        HandTree tree(L"ejc");
        std::string index;
        for (int i = 0; i < files; ++i) {
            const std::wstring name = std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".dat";
            contents_.push_back(NoiseBytes(bytes, 40 + i));
            index += tree.File(L"", "f" + std::to_string(i), name, contents_.back(), "ejc");
            checks_.push_back(CheckOfBytes(contents_.back(), name));
            names_.push_back(name);
        }
        tree.Index(L"", index);
    }
    void Serve(const std::string& mode, int file) {
        SetServer(qortest::FaultUrl("/www/" + mode + "/" + qor::ToUtf8(checks_[file]) + "/engine-job"));
    }
    std::wstring Local(int file) const { return L"ejc\\" + names_[file]; }
    std::wstring Staging(int file) const { return L"update\\ejc\\" + names_[file]; }
    std::wstring Release(int file) const { return ChannelFolder(L"ejc") + checks_[file] + L".release"; }
    // The program folder holds an older copy of each file.
    void InstallOlder() {
        for (const std::wstring& name : names_)
            WriteWithFolders(L"ejc\\" + name, "older " + qor::ToUtf8(name));
    }
    bool Older(int file) const { return ReadFileBytes(Local(file)) == "older " + qor::ToUtf8(names_[file]); }
    // Copies beside the program's files under a name of their own (file.{GUID}).
    std::vector<std::wstring> CopiesBeside() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        qor::UniqueFind find(::FindFirstFileW(L"ejc\\*.{*}", &found));
        if (!find) return names;
        do names.push_back(found.cFileName);
        while (::FindNextFileW(find.Get(), &found));
        return names;
    }
    bool InPlace(int file) const {
        return FileExists(Local(file)) && ReadFileBytes(Local(file)) == contents_[file];
    }
    // The first `files` files are in place, and `text` has their download lines in the index's order.
    void ExpectInPlaceAndLoggedInOrder(const std::wstring& text, int files) const {
        size_t previous = 0;
        for (int i = 0; i < files; ++i) {
            EXPECT_TRUE(InPlace(i)) << i;
            const size_t at = LineOf(text, i, L"成功");
            ASSERT_NE(at, std::wstring::npos) << i;
            EXPECT_GT(at, previous) << "the line of file " << i << " is out of the index's order";
            previous = at;
        }
    }
    // Where the file's download line stands in `text`; npos when it has none.
    size_t LineOf(const std::wstring& text, int file, const wchar_t* outcome) const {
        return text.find(L"本地文件:" + Local(file) + L" " + outcome);
    }

    // The TLS server's log lines since `mark` of requests for the channel's files (not its index).
    static std::vector<std::string> FileLinesSince(size_t mark, size_t count) {
        return TlsLinesSince(mark, count, "/ejc/", "/indexejc");
    }

    std::vector<std::string> contents_;
    std::vector<std::wstring> checks_, names_;
};

// The job on a thread of its own, the root record's fraction sampled while it runs.
class BackgroundJob {
public:
    BackgroundJob()
        : thread_([this] {
              result_ = RunJob({L"ejc"}, &root_);
              done_ = true;
          }) {}
    ~BackgroundJob() { thread_.join(); }
    // Waits for the job's end (at most `ms`), recording the bar meanwhile.
    bool End(DWORD ms) {
        for (DWORD waited = 0; !done_; waited += 2) {
            if (waited >= ms) return false;
            samples_.push_back(root_.Fraction());
            ::Sleep(2);
        }
        samples_.push_back(root_.Fraction());
        return true;
    }
    int Result() const { return result_; }
    bool NeverBack() const {
        for (size_t i = 1; i < samples_.size(); ++i)
            if (samples_[i] < samples_[i - 1]) return false;
        return true;
    }

private:
    qor::ProgressState root_;
    std::atomic<bool> done_{false};
    int result_ = 0;
    std::vector<double> samples_;
    std::thread thread_;
};

// Asks the job to stop: it ends within 3 s, stopped.
void StopAndExpectAnEndAtOnce(BackgroundJob& job) {
    const DWORD start = ::GetTickCount();
    qor::RequestStop();
    ASSERT_TRUE(job.End(10000));
    EXPECT_LT(::GetTickCount() - start, 3000u);
    EXPECT_EQ(job.Result(), qor::kStopRequestedResult);
}

}  // namespace

TEST_F(ConcurrentFetch, LaterFilesArrivingFirstChangeNeitherTheLogsOrderNorTheBar) {
    Make(4);
    Serve("hold", 0);  // a.dat waits until the others are in
    LogTail log(UpdateLogPath());
    LogTail modules(ModuleLogPath());
    BackgroundJob job;
    EXPECT_TRUE(AwaitFileBytes(Staging(3), kFileBytes, 20000));
    EXPECT_TRUE(AwaitFileBytes(Staging(1), kFileBytes, 20000));
    WriteWithFolders(Release(0), "");
    ASSERT_TRUE(job.End(30000));
    ::DeleteFileW(Release(0).c_str());
    EXPECT_EQ(job.Result(), 1);
    ExpectInPlaceAndLoggedInOrder(log.Text(), 4);
    // Each download's module-log entries follow one another: its path, then its outcome.
    const std::wstring lines = modules.Text();
    for (int i = 0; i < 4; ++i) {
        // Its second entry: the evaluation's comes first, the one of putting it in place last.
        const size_t at = lines.find(Local(i), lines.find(Local(i)) + 1);
        ASSERT_NE(at, std::wstring::npos) << i;
        const size_t outcome = lines.find(L"Downloaded", at);
        ASSERT_NE(outcome, std::wstring::npos) << i;
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            EXPECT_EQ(lines.substr(at, outcome - at).find(Local(j)), std::wstring::npos) << i << j;
        }
    }
    EXPECT_TRUE(job.NeverBack());
}

TEST_F(ConcurrentFetch, TheFirstFailingFileInOrderEndsTheChannelAndCancelsTheRest) {
    Make(5);
    ASSERT_TRUE(::DeleteFileW((ChannelFolder(L"ejc") + checks_[2]).c_str()));  // c.dat: 404
    Serve("hold", 4);  // e.dat is still arriving when c.dat has failed
    LogTail log(UpdateLogPath());
    BackgroundJob job;
    ASSERT_TRUE(job.End(30000)) << "a held transfer kept the channel from ending";
    EXPECT_EQ(job.Result(), static_cast<int>(0x80000194));
    const std::wstring text = log.Text();
    EXPECT_NE(LineOf(text, 2, L"失败，错误码404"), std::wstring::npos);
    EXPECT_EQ(LineOf(text, 3, L"成功"), std::wstring::npos);
    EXPECT_EQ(LineOf(text, 4, L"成功"), std::wstring::npos);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(FileExists(Local(i))) << "file " << i << " was put in place";
    EXPECT_FALSE(FileExists(Staging(2)));
    EXPECT_FALSE(FileExists(Staging(4))) << "the cancelled transfer left its staging copy";
    // Files that arrived whole before the failure keep their checked copies for the next run.
    EXPECT_EQ(ReadFileBytes(Staging(0)), contents_[0]);
}

TEST_F(ConcurrentFetch, AStopEndsEveryTransferUnderWayAtOnce) {
    Make(3);
    Serve("stall", 0);  // a.dat never ends by itself
    LogTail log(UpdateLogPath());
    BackgroundJob job;
    EXPECT_TRUE(AwaitFileBytes(Staging(0), 1, 20000));
    EXPECT_TRUE(AwaitFileBytes(Staging(2), kFileBytes, 20000));
    StopAndExpectAnEndAtOnce(job);
    EXPECT_TRUE(log.Has(L"升级已取消，未下载文件：" + Local(0)));
    EXPECT_FALSE(FileExists(Staging(0))) << "the stopped transfer left its staging copy";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(FileExists(Local(i))) << i;
}

// Over https the channel's index and files share one HTTP/2 connection, and what arrives and what
// the log says is as over HTTP/1.1.
TEST_F(ConcurrentFetch, OverHttpsTheIndexAndTheFilesShareOneHttp2Connection) {
    Make(8);
    SetServer(qortest::TlsUrl(TlsServer::Good, "engine-job"), 6);
    LogTail log(UpdateLogPath());
    const size_t mark = TlsLogMark();
    EXPECT_EQ(RunJob({L"ejc"}), 1);
    ExpectInPlaceAndLoggedInOrder(log.Text(), 8);
    const std::vector<std::string> lines = TlsLinesSince(mark, 9, "/ejc/", "\n");
    ASSERT_EQ(lines.size(), 9u);
    std::set<std::string> connections;
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" HTTP/2.0\" 200 "), std::string::npos) << line;
        connections.insert(qortest::LogConnection(line));
    }
    EXPECT_EQ(connections.size(), 1u);
}

// The certificate check runs for every request of the shared connection, on the driver's thread:
// its refusal reaches the update log through the worker's held lines, as any other line of the
// transfer, and the server never sees the request. A trusted server of the same batch is served.
TEST_F(ConcurrentFetch, SharedConnectionsStillCheckEveryRequest) {
    constexpr int kRefused = 4;
    const std::string good = "engine-job/ejc-shared.txt";
    WriteWithFolders(qortest::WwwPath(L"engine-job\\ejc-shared.txt"), "shared");
    std::vector<int> results(kRefused + 1, -1);
    qor::FetchTasks tasks;
    for (int i = 0; i <= kRefused; ++i) {
        auto task = std::make_unique<qor::FetchTask>();
        const std::string url =
            i == kRefused ? qortest::TlsUrl(TlsServer::Good, good)
                          : qortest::TlsUrl(TlsServer::SelfSigned, good + "?refused=" + std::to_string(i));
        task->run = [&results, i, url](qor::TransferSession* worker) {
            qor::TransferOptions options;
            options.session = worker;
            results[i] = qor::HttpTransfer(url.c_str(), nullptr, options);
        };
        tasks.push_back(std::move(task));
    }
    LogTail log(UpdateLogPath());
    const size_t mark = TlsLogMark();
    qor::KeptWorkers kept(3);
    {
        qor::FetchBatch batch(tasks, kept.Sessions(3), kept);
        batch.Start();
        for (size_t i = 0; i < tasks.size(); ++i) batch.Await(i);
    }
    const std::wstring refusal =
        L"服务器证书未通过验证：127.0.0.1:" + std::to_wstring(qortest::TlsPort(TlsServer::SelfSigned));
    EXPECT_EQ(log.Count(refusal), 0u) << "a refusal was written past the worker's held lines";
    for (int i = 0; i < kRefused; ++i) {
        EXPECT_EQ(results[i], CURLE_PEER_FAILED_VERIFICATION) << i;
        tasks[i]->log.WriteOut();
        EXPECT_EQ(log.Count(refusal), static_cast<size_t>(i + 1)) << i;
    }
    EXPECT_EQ(results[kRefused], 0);
    const std::string served = qortest::AwaitLogSince(qortest::NginxTlsAccessLog(), mark, "/" + good + " ");
    EXPECT_NE(served.find("/" + good + " HTTP/2.0\" 200 "), std::string::npos) << served;
    EXPECT_EQ(served.find("refused="), std::string::npos) << served;
}

// Over HTTP/2 a batch keeps more files under way than it has connections (two here): each file
// takes some 16 s at the server's rate, so over HTTP/1.1 the third could not start before the
// first had ended. A stop ends the transfers sharing the connection together, at once.
TEST_F(ConcurrentFetch, MoreFilesThanConnectionsShareTheHttp2ConnectionAndAStopEndsThemAtOnce) {
    constexpr int kFiles = 6;
    constexpr size_t kSlowBytes = 4 * 1024 * 1024;
    Make(kFiles, kSlowBytes);
    SetServer(qortest::TlsUrl(TlsServer::Good, "slow/engine-job"), 2);
    LogTail log(UpdateLogPath());
    const size_t mark = TlsLogMark();
    BackgroundJob job;
    const DWORD begun = ::GetTickCount();
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(AwaitFileBytes(Staging(i), 1, 20000)) << i;
    EXPECT_LT(::GetTickCount() - begun, 10000u) << "the files went no more than two at a time";
    StopAndExpectAnEndAtOnce(job);
    std::set<std::string> connections;
    for (const std::string& line : FileLinesSince(mark, kFiles))
        connections.insert(qortest::LogConnection(line));
    EXPECT_EQ(connections.size(), 1u);
    EXPECT_TRUE(log.Has(L"升级已取消，未下载文件：" + Local(0)));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_FALSE(FileExists(Staging(i))) << "the stopped transfer left its staging copy: " << i;
        EXPECT_FALSE(FileExists(Local(i))) << i;
    }
}

// Over HTTP/2 the files split one line: each answer may come slower than the deadline's minimum
// while the connection as a whole keeps it. Here each comes at 1 KiB/s, half the minimum once the
// grace (shortened to 1 s) is over, and six at once make 6 KiB/s: all arrive.
TEST_F(ConcurrentFetch, OverHttp2TheDeadlineHoldsTheLineNotEachAnswer) {
    constexpr int kFiles = 6;
    Make(kFiles, 8 * 1024);
    SetServer(qortest::TlsUrl(TlsServer::Good, "crawl/engine-job"), kFiles);
    qor::SetGraceSecondsForTesting(1);
    const int result = RunJob({L"ejc"});
    qor::SetGraceSecondsForTesting(0);
    EXPECT_EQ(result, 1);
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(InPlace(i)) << i;
}

// While the last file is still on its way, the copy that putting an earlier one in place needs
// already lies beside it, so applying is left only the renames; a channel that ends any other way
// takes every such copy away and leaves the older files as they were.
TEST_F(ConcurrentFetch, CopiesForPuttingFilesInPlaceAreMadeMeanwhileAndNeverLeftBehind) {
    Make(4);
    InstallOlder();
    Serve("hold", 3);
    BackgroundJob job;
    EXPECT_TRUE(AwaitFileBytes(Staging(2), kFileBytes, 20000));
    bool copied = false;
    for (int waited = 0; waited < 20000 && !copied; waited += 20) {
        copied = CopiesBeside().size() >= 3;
        if (!copied) ::Sleep(20);
    }
    EXPECT_TRUE(copied) << "no copies beside the files while the last one arrived";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Older(i)) << "file " << i << " was put in place before the last arrived";
    WriteWithFolders(Release(3), "");
    ASSERT_TRUE(job.End(30000));
    ::DeleteFileW(Release(3).c_str());
    EXPECT_EQ(job.Result(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(InPlace(i)) << i;
    EXPECT_TRUE(CopiesBeside().empty());
}

TEST_F(ConcurrentFetch, AChannelThatFailsOrStopsTakesItsCopiesAway) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "failed");
        SetUp();
        contents_.clear(), checks_.clear(), names_.clear();
        Make(5);
        InstallOlder();
        if (!stop) {
            ASSERT_TRUE(::DeleteFileW((ChannelFolder(L"ejc") + checks_[3]).c_str()));  // d.dat: 404
        }
        Serve(stop ? "stall" : "hold", 4);
        {
            BackgroundJob job;
            EXPECT_TRUE(AwaitFileBytes(Staging(2), kFileBytes, 20000));
            if (stop) {
                for (int waited = 0; waited < 20000 && CopiesBeside().size() < 3; waited += 20) ::Sleep(20);
                qor::RequestStop();
            }
            ASSERT_TRUE(job.End(30000));
            EXPECT_EQ(job.Result(), stop ? qor::kStopRequestedResult : static_cast<int>(0x80000194));
        }
        qor::ClearStopRequest();
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(Older(i)) << i;
        EXPECT_TRUE(CopiesBeside().empty());
        UseNginx();
    }
}

// A channel "ejcs" whose top index lists sub-indexes s0/ ... each with one file, served by the
// fault server, which holds every sub-index (not the top index) until its release file exists.
class ConcurrentSubIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        ::SetCurrentDirectoryW(ExeFolder().c_str());
        RemoveTree(ExeFolder() + L"update");
        RemoveTree(ExeFolder() + L"ejcs");
    }
    void TearDown() override {
        qor::ClearStopRequest();
        UseNginx();
    }
    void Make(int subs) {
        HandTree tree(L"ejcs");
        std::string top = "[info]\r\nc=" + std::to_string(subs) + "\r\n";
        for (int i = 0; i < subs; ++i) {
            const std::wstring sub = L"s" + std::to_wstring(i) + L"/";
            const std::string m =
                tree.Index(sub, tree.File(sub, "a", Name(i), "file " + std::to_string(i), "ejcs"));
            top += "p" + std::to_string(i) + "=" + qor::ToUtf8(sub) + "\r\nm" + std::to_string(i) + "=" + m +
                   "\r\n";
        }
        tree.Index(L"", top);
        SetServer(qortest::FaultUrl("/www/hold/index.dat/engine-job"));
    }
    static std::wstring Name(int i) { return L"f" + std::to_wstring(i) + L".dat"; }
    static std::wstring Release(int i) {
        return ChannelFolder(L"ejcs") + L"s" + std::to_wstring(i) + L"\\index.dat.release";
    }
    static std::wstring Text(int i) { return L"update\\s" + std::to_wstring(i) + L"\\index.txt"; }
    void ReleaseAll(int subs) {
        for (int i = 0; i < subs; ++i) WriteWithFolders(Release(i), "");
    }
    void Unrelease(int subs) {
        for (int i = 0; i < subs; ++i) ::DeleteFileW(Release(i).c_str());
    }
};

// The walk waits for s0/ while the others are already fetched; the log and the entries are those
// of the walk taking them one after the other.
TEST_F(ConcurrentSubIndexes, AreFetchedTogetherAndTakenInTheWalksOrder) {
    Make(4);
    LogTail log(UpdateLogPath());
    qor::ProgressState root;
    int result = 0;
    std::thread job([&] { result = RunJob({L"ejcs"}, &root); });
    for (int i = 3; i >= 1; --i) WriteWithFolders(Release(i), "");
    bool ahead = true;
    for (int i = 1; i <= 3; ++i) ahead = AwaitFileBytes(Text(i), 1, 20000) && ahead;
    EXPECT_TRUE(ahead) << "the later sub-indexes were not fetched while the first was held";
    EXPECT_FALSE(FileExists(Text(0)));
    WriteWithFolders(Release(0), "");
    job.join();
    Unrelease(4);
    EXPECT_EQ(result, 1);
    const std::wstring text = log.Text();
    size_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadFileBytes(L"ejcs\\" + Name(i)), "file " + std::to_string(i));
        const size_t at = text.find(L"ejcs/s" + std::to_wstring(i) + L"/index.dat");
        ASSERT_NE(at, std::wstring::npos) << i;
        EXPECT_GT(at, previous) << "sub-index " << i << " is out of the walk's order";
        previous = at;
        // Its outcome follows its own line, before the next sub-index's.
        const size_t done = text.find(L"下载升级信息文件成功", at);
        const size_t next = text.find(L"ejcs/s" + std::to_wstring(i + 1) + L"/index.dat");
        EXPECT_LT(done, next) << i;
    }
}

// A sub-index that fails ends the channel with its code, its three attempts as before; a stop
// while the walk waits ends the fetches under way at once.
TEST_F(ConcurrentSubIndexes, AFailureOrAStopEndsTheWalkAsOneAfterTheOtherWould) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "failed");
        SetUp();
        Make(4);
        if (!stop) {
            ASSERT_TRUE(::DeleteFileW((ChannelFolder(L"ejcs") + L"s1\\index.dat").c_str()));
            WriteWithFolders(Release(0), "");  // s2/ and s3/ stay held
        }
        LogTail log(UpdateLogPath());
        qor::ProgressState root;
        std::atomic<bool> done{false};
        int result = 0;
        std::thread job([&] {
            result = RunJob({L"ejcs"}, &root);
            done = true;
        });
        if (stop) {
            EXPECT_TRUE(AwaitFileBytes(L"update\\s3\\index.dat", 1, 20000));
            qor::RequestStop();
        }
        const DWORD start = ::GetTickCount();
        while (!done && ::GetTickCount() - start < 30000) ::Sleep(10);
        EXPECT_TRUE(done) << "a held sub-index kept the walk from ending";
        EXPECT_LT(::GetTickCount() - start, stop ? 3000u : 20000u);
        job.join();
        qor::ClearStopRequest();
        Unrelease(4);
        const std::wstring text = log.Text();
        if (stop) {
            EXPECT_EQ(result, qor::kStopRequestedResult);
            EXPECT_NE(text.find(L"升级已取消，未下载升级信息文件："), std::wstring::npos);
        } else {
            EXPECT_EQ(result, static_cast<int>(0x80000194));
            EXPECT_NE(text.find(L"ejcs/s1/index.dat失败，错误码：404"), std::wstring::npos);
            EXPECT_EQ(text.find(L"ejcs/s2/index.dat"), std::wstring::npos)
                << "the walk went past the failure";
        }
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(FileExists(L"ejcs\\" + Name(i))) << i;
    }
}

// Over https the top index, the sub-indexes and then the files under them come over one HTTP/2
// connection, kept from the job's own transfers to the batches and from one batch to the next:
// one TLS handshake for the job.
TEST_F(ConcurrentSubIndexes, AndTheFilesAfterThemShareOneHttp2ConnectionOverHttps) {
    constexpr int kSubs = 4;
    Make(kSubs);
    SetServer(qortest::TlsUrl(TlsServer::Good, "engine-job"));
    const size_t mark = TlsLogMark();
    EXPECT_EQ(RunJob({L"ejcs"}), 1);
    for (int i = 0; i < kSubs; ++i)
        EXPECT_EQ(ReadFileBytes(L"ejcs\\" + Name(i)), "file " + std::to_string(i));
    const std::vector<std::string> lines = TlsLinesSince(mark, 2 * kSubs + 1, "/ejcs/", "\n");
    ASSERT_EQ(lines.size(), 2u * kSubs + 1);
    std::set<std::string> connections;
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" HTTP/2.0\" 200 "), std::string::npos) << line;
        connections.insert(qortest::LogConnection(line));
    }
    EXPECT_EQ(connections.size(), 1u);
}

}  // namespace qortest
