// A busy server that answers 503 or 429 with Retry-After is asked again only when it said, at
// most two minutes later; a stop ends the wait at once, and without Retry-After the attempts
// follow one another as before.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/IndexFileDownload.h"
#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "tests/engine/JobTestSupport.h"

namespace qortest {

namespace {

// Requests of the fault server's log since `mark` whose line holds `text`.
size_t FaultRequests(size_t mark, const std::string& text) {
    const std::string lines = ReadFileBytes(ServersDir() + L"\\fault.log").substr(mark);
    size_t n = 0;
    for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++n;
    return n;
}

size_t FaultLogMark() { return ReadFileBytes(ServersDir() + L"\\fault.log").size(); }

int FetchIndex(const std::string& query, qor::ProgressState* progress) {
    ::SetCurrentDirectoryW(ExeFolder().c_str());
    return qor::DownloadAndUnpack(L"update\\ejbusy\\index.raw", FaultUrl(query), L"update\\ejbusy\\index.txt",
                                  nullptr, progress);
}

}  // namespace

TEST(ServerBackOff, TheNextAttemptComesWhenTheBusyServerSaid) {
    struct Case {
        const char* name;
        std::string query;
        int code;
        DWORD least, most;  // the whole download's time, three attempts
        const wchar_t* line;
    };
    const Case cases[] = {
        {"seconds", "/status/503?retry-after=1&t=seconds", 503, 1900, 6000,
         L"服务器繁忙（503），要求1秒后重试"},
        {"a date", "/status/429?retry-date=2&t=date", 429, 1900, 9000, L"服务器繁忙（429），要求"},
        {"no Retry-After", "/status/503?t=none", 503, 0, 1500, nullptr},
        {"not a number", "/status/503?retry-after=soon&t=text", 503, 0, 1500, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = FaultLogMark();
        LogTail log(UpdateLogPath());
        const DWORD start = ::GetTickCount();
        EXPECT_EQ(FetchIndex(c.query, nullptr), c.code);
        const DWORD elapsed = ::GetTickCount() - start;
        EXPECT_GE(elapsed, c.least);
        EXPECT_LE(elapsed, c.most);
        EXPECT_EQ(FaultRequests(mark, "t=" + c.query.substr(c.query.rfind('=') + 1)), 3u);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 3u);
        }
    }
}

TEST(ServerBackOff, TheWaitIsAtMostTwoMinutesShownOnTheRecordAndEndsAtOnceOnAStop) {
    qor::ProgressState root;
    qor::ProgressState record(&root, 1.0);
    unsigned seen = 0;
    std::thread stopper([&] {
        for (int i = 0; i < 200 && (seen = root.WaitingSeconds()) == 0; ++i) ::Sleep(20);
        qor::RequestStop();
    });
    const DWORD start = ::GetTickCount();
    const int r = FetchIndex("/status/503?retry-after=100000&t=long", &record);
    const DWORD elapsed = ::GetTickCount() - start;
    stopper.join();
    qor::ClearStopRequest();
    EXPECT_EQ(r, qor::kStopRequestedResult);
    EXPECT_EQ(seen, 120u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(root.WaitingSeconds(), 0u);
}

}  // namespace qortest
