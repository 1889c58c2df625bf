// HttpTransfer against the loopback servers (nginx, the fault server, tinyproxy, microsocks).
// The option list names the double-based progress callback, which libcurl marks deprecated.
#define CURL_DISABLE_DEPRECATION
#include "transfer/HttpTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/progress/ProgressState.h"
#include "platform/MemberRegistry.h"
#include "tests/support/TestServers.h"
#include "tests/transfer/OptionRecorder.h"
#include "tests/transfer/RecordingTarget.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/ProxySettings.h"
#include "transfer/TransferSession.h"

namespace qortest {

namespace {

// Runs qor::HttpTransfer against servers on this machine and checks what a caller can see: the
// result number, the bytes left in the target file and the calls that open and close the target.
// The fixture selects a proxy instance for the tests and empties its registry key, so a transfer
// goes direct unless the test writes proxy values there first. What was sent is learned from a
// server that echoes the request, from a recorder of the libcurl options, or from the nginx access
// log. For the log, a mark is taken before the transfer and only lines after it are searched.
constexpr int kInstance = 7302;
// Built from the same number as kInstance and must stay in step with it: SetUp selects the
// instance by that number, while the tests write their proxy values under this key.
const std::wstring kMemberKey = qor::MemberInstanceKey(7302);

// Byte i is i % 251, so byte 250 is 250 and byte 251 is 0 again. The period divides no power of
// two, so a lost or repeated block shows: after a missing 4096 bytes the next byte would be 80
// instead of 0. A shorter pattern is a prefix of a longer one, which lets the tests compare a cut
// body with Pattern(body.size()).
std::string Pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i % 251);
    return out;
}

// Widens each char by itself without a code page, which is right for ASCII text only. The pointer
// must not be null, since strlen reads it.
std::wstring FromNarrow(const char* text) { return std::wstring(text, text + strlen(text)); }

// Guards the two process-wide settings the tests change, the proxy instance and the stall limit.
// The served files are written once for the suite; the settings and the registry key are reset
// around each test.
class HttpTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::CreateDirectoryW(qortest::Www().c_str(), nullptr);
        ::CreateDirectoryW(qortest::WwwPath(L"transfer-http").c_str(), nullptr);
        // 11 bytes with the newline. Several tables below rely on that size, so a change of the
        // text means changing them too.
        WriteFileBytes(qortest::WwwPath(L"transfer-http\\small.txt"), "small body\n");
        WriteFileBytes(qortest::WwwPath(L"transfer-http\\big.bin"), Pattern(kBig));
    }
    void SetUp() override {
        // Read before the next line replaces it, otherwise TearDown would put the test instance
        // back instead of the earlier one.
        saved_ = qor::ProxyInstance();
        qor::SetProxyInstance(kInstance);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kMemberKey.c_str());  // no proxy unless a test sets one
    }
    void TearDown() override {
        qor::SetProxyInstance(saved_);
        // TearDown runs even when an ASSERT ended the test early, so a shortened stall limit does
        // not leak into the next test.
        qor::SetStallSecondsForTesting(qor::kStallSeconds);
    }

    // Far more than the 64 KiB after which the cancel test sets its flag, so a cancelled transfer
    // leaves a file clearly shorter than the whole.
    static constexpr size_t kBig = 4 * 1024 * 1024;
    ScratchFolder dir_{L"http"};
    int saved_ = 0;
};

// Callers may append a query such as "?session=1": nginx still serves the same file, but the
// request gets a log line that can be told from the others.
std::string SmallUrl() { return qortest::NginxUrl("transfer-http/small.txt"); }

// The access-log line of the request for `path`, once nginx has written it.
std::string LineOf(size_t mark, const std::string& path) {
    // The space after the path marks the end of the address in the log line, so "?session=1" does
    // not match a request for "?session=10".
    return qortest::LogLineWith(qortest::AwaitLogSince(qortest::NginxAccessLog(), mark, path + " "),
                                path + " ");
}

}  // namespace

// Success is 0, another final HTTP status comes back as its own number, even 206, and a failure
// inside libcurl comes back as its CURLcode. Redirects are followed first, so the result belongs
// to the last answer.
TEST_F(HttpTransferTest, ResultsBodiesAndOneOpenAndCloseOnEveryPath) {
    struct Case {
        std::string url;
        int result;
        std::string body;  // expected start of the body in the target
        size_t size;       // expected size, or 0 for "any"
    } cases[] = {
        {SmallUrl(), 0, "small body\n", 11},
        {qortest::NginxUrl("transfer-http/missing.txt"), 404, "<html>", 0},
        {qortest::FaultUrl("/status/404"), 404, "status 404", 10},
        {qortest::FaultUrl("/status/500"), 500, "status 500", 10},
        {qortest::FaultUrl("/status/503"), 503, "status 503", 10},
        {qortest::FaultUrl("/status/206"), 206, "status 206", 10},
        {qortest::FaultUrl("/redirect?n=3&to=" + qortest::UrlEncode(SmallUrl())), 0, "small body\n", 11},
        {qortest::FaultUrl("/redirect?n=0&to=" + qortest::UrlEncode(qortest::FaultUrl("/status/404"))), 404,
         "status 404", 10},
        {qortest::FaultUrl("/loop"), CURLE_TOO_MANY_REDIRECTS, "", 0},
        {qortest::FaultUrl("/cut?size=10000&after=100"), CURLE_PARTIAL_FILE, Pattern(100), 100},
        {qortest::LoopbackUrl(qortest::ClosedPort(), "/x"), CURLE_COULDNT_CONNECT, "", 0},
    };
    for (const Case& c : cases) {
        // All cases write to the same path. A longer body left over from the case before, such as
        // the nginx error page ahead of the 10 bytes of "status 404", would fail the size check.
        RecordingTarget target(dir_ / L"body.bin");
        EXPECT_EQ(c.result, qor::HttpTransfer(c.url.c_str(), &target)) << c.url;
        // Holds for the refused connection as well: the target is opened even though no byte ever
        // arrives.
        EXPECT_EQ(1, target.opens) << c.url;
        EXPECT_EQ(1, target.closes) << c.url;
        EXPECT_FALSE(target.file.IsOpen()) << c.url;
        std::string body = ReadFileBytes(target.file.path);
        // Compares only the start of the body. An empty expectation matches anything, and a body
        // shorter than the expected text fails.
        EXPECT_EQ(0u, body.compare(0, c.body.size(), c.body)) << c.url;
        if (c.size) {
            EXPECT_EQ(c.size, body.size()) << c.url;
        }
    }
}

TEST_F(HttpTransferTest, SendsTheFixedHeaderListAndSetsOptionsInOrder) {
    RecordingTarget target(dir_ / L"headers.txt");
    // This transfer has to reach the server as well as be recorded, since the echoed request is
    // read back from the target.
    qortest::OptionRecorder recorder(true);
    ASSERT_EQ(0, qor::HttpTransfer(qortest::FaultUrl("/headers").c_str(), &target, recorder));
    std::string request = ReadFileBytes(target.file.path);
    size_t get = request.find("GET /headers HTTP/1.1\r\n");
    size_t type = request.find("Content-Type: application/octet-stream");
    size_t agent = request.find("User-Agent: Mozilla/4.0");
    size_t accept = request.find("Accept: */*");
    EXPECT_NE(std::string::npos, get) << request;
    // A header that is not found gives npos, the largest size_t, so a missing one in the middle
    // breaks the chain of comparisons. A missing Accept would still pass agent < accept, hence the
    // separate check for it.
    EXPECT_TRUE(get < type && type < agent && agent < accept && accept != std::string::npos) << request;
    EXPECT_EQ(std::string::npos, request.find("Accept-Encoding")) << request;
    EXPECT_EQ(std::string::npos, request.find("Range")) << request;

    // The whole list is compared, so an added, dropped or moved option fails the test. It has no
    // proxy options because SetUp emptied the registry key, and the call passes no conditions or
    // session.
    std::vector<CURLoption> expected = {CURLOPT_URL,
                                        CURLOPT_HTTP_VERSION,
                                        CURLOPT_HTTPGET,
                                        CURLOPT_HTTPHEADER,
                                        CURLOPT_CONNECTTIMEOUT,
                                        CURLOPT_WRITEFUNCTION,
                                        CURLOPT_WRITEDATA,
                                        CURLOPT_BUFFERSIZE,
                                        CURLOPT_NOPROGRESS,
                                        CURLOPT_PROGRESSFUNCTION,
                                        CURLOPT_PROGRESSDATA,
                                        CURLOPT_HEADERFUNCTION,
                                        CURLOPT_HEADERDATA,
                                        CURLOPT_FOLLOWLOCATION,
                                        CURLOPT_MAXREDIRS,
                                        CURLOPT_LOW_SPEED_LIMIT,
                                        CURLOPT_LOW_SPEED_TIME,
                                        CURLOPT_REDIR_PROTOCOLS_STR,
                                        CURLOPT_SSL_VERIFYPEER,
                                        CURLOPT_SSL_VERIFYHOST,
                                        CURLOPT_SSL_OPTIONS,
                                        CURLOPT_PREREQFUNCTION,
                                        CURLOPT_PREREQDATA};
    EXPECT_EQ(expected, recorder.Options());
    EXPECT_EQ("15", recorder.Value(CURLOPT_CONNECTTIMEOUT));
    // Without a session that shares connections: HTTP/1.1, though libcurl could do HTTP/2.
    EXPECT_EQ(std::to_string(CURL_HTTP_VERSION_1_1), recorder.Value(CURLOPT_HTTP_VERSION));
    EXPECT_EQ(std::to_string(qor::kReceiveBufferBytes), recorder.Value(CURLOPT_BUFFERSIZE));
    EXPECT_EQ("0", recorder.Value(CURLOPT_NOPROGRESS));
    // libcurl gives up when the speed stays under 1 byte a second for 60 seconds. A server that
    // sends two bytes a second stays above this limit, so the trickle test below needs a different
    // rule to end it.
    EXPECT_EQ("1", recorder.Value(CURLOPT_LOW_SPEED_LIMIT));
    EXPECT_EQ("60", recorder.Value(CURLOPT_LOW_SPEED_TIME));
    EXPECT_EQ("http,https", recorder.Value(CURLOPT_REDIR_PROTOCOLS_STR));
    EXPECT_EQ("1", recorder.Value(CURLOPT_SSL_VERIFYPEER));
    // 2 makes libcurl check that the certificate names the host; CURLOPT_SSL_VERIFYPEER alone
    // checks only the chain of trust.
    EXPECT_EQ("2", recorder.Value(CURLOPT_SSL_VERIFYHOST));
    // Revocation is checked where the information can be had, and a missing or unreachable
    // revocation list does not fail the connection.
    EXPECT_EQ(std::to_string(CURLSSLOPT_REVOKE_BEST_EFFORT), recorder.Value(CURLOPT_SSL_OPTIONS));

    // An https address may be redirected to https only, in any spelling of the scheme.
    for (const char* url : {"https://127.0.0.1:1/x", "HTTPS://127.0.0.1:1/x"}) {
        qortest::OptionRecorder secure;
        // The result is ignored because only the recorded options matter here, so nothing has to
        // answer at that address.
        qor::HttpTransfer(url, nullptr, secure);
        EXPECT_EQ("https", secure.Value(CURLOPT_REDIR_PROTOCOLS_STR)) << url;
    }
}

TEST_F(HttpTransferTest, WithoutATargetTheBodyIsDiscarded) {
    // A null target is allowed: the result still tells success from an HTTP error, only the bytes
    // are dropped.
    EXPECT_EQ(0, qor::HttpTransfer(SmallUrl().c_str(), nullptr));
    EXPECT_EQ(404, qor::HttpTransfer(qortest::FaultUrl("/status/404").c_str(), nullptr));
}

TEST_F(HttpTransferTest, TargetThatCannotBeCreatedEndsWith23) {
    RecordingTarget target(dir_.Path());  // a folder: the file cannot be created
    EXPECT_EQ(CURLE_WRITE_ERROR, qor::HttpTransfer(SmallUrl().c_str(), &target));
    EXPECT_EQ(1, target.opens);
    // Close is called even though the open failed, so a target has to cope with a close that has
    // no open file behind it.
    EXPECT_EQ(1, target.closes);
}

TEST_F(HttpTransferTest, CancelEndsTheTransferAndLeavesTheFileCutAtTheBytesWritten) {
    struct Case {
        // The result depends on which callback sees the flag first: the write callback ends the
        // transfer as a write error, the progress callback as an abort. Callers have to expect
        // both numbers for a cancel.
        RecordingTarget::CancelAt at;
        int result;
    } cases[] = {{RecordingTarget::InWrite, CURLE_WRITE_ERROR},
                 {RecordingTarget::InProgress, CURLE_ABORTED_BY_CALLBACK}};
    for (const Case& c : cases) {
        RecordingTarget target(dir_ / L"cancelled.bin");
        target.cancelAt = c.at;
        target.cancelAfter = 64 * 1024;
        // The slow location, so the transfer is still running when the flag is set.
        EXPECT_EQ(c.result,
                  qor::HttpTransfer(qortest::NginxSlowUrl("transfer-http/big.bin").c_str(), &target));
        EXPECT_EQ(1, target.closes);
        std::string body = ReadFileBytes(target.file.path);
        // The file must hold exactly the bytes counted as written: nothing lost on the early close
        // and nothing added after the cancel.
        EXPECT_EQ(target.written, body.size());
        EXPECT_LT(body.size(), kBig);
        EXPECT_GE(body.size(), target.cancelAfter);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary bodies on a
        // failure.
        EXPECT_TRUE(body == Pattern(body.size()));
    }
}

TEST_F(HttpTransferTest, ProgressRunsToOneWithALengthAndStaysZeroWithout) {
    RecordingTarget known(dir_ / L"known.bin");
    ASSERT_EQ(0, qor::HttpTransfer(qortest::NginxUrl("transfer-http/big.bin").c_str(), &known));
    ASSERT_FALSE(known.progress.empty());
    // Progress may repeat a value but never goes back.
    EXPECT_TRUE(std::is_sorted(known.progress.begin(), known.progress.end()));
    EXPECT_DOUBLE_EQ(1.0, known.progress.back());
    EXPECT_DOUBLE_EQ(1.0, known.root.Fraction());
    EXPECT_EQ(kBig, ReadFileBytes(known.file.path).size());

    RecordingTarget unknown(dir_ / L"unknown.bin");
    ASSERT_EQ(0, qor::HttpTransfer(qortest::FaultUrl("/nolength?size=200000").c_str(), &unknown));
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(unknown.progress.empty());
    for (double p : unknown.progress) EXPECT_EQ(0.0, p);
    EXPECT_TRUE(ReadFileBytes(unknown.file.path) == Pattern(200000));
}

// A bound holds while the body arrives: a length past it is refused before any byte, a body
// without one is cut at it, an exact fit passes, and an error page keeps its status.
TEST_F(HttpTransferTest, BodiesPastTheirBoundAreRefusedAsTheyArrive) {
    constexpr uint64_t kMiB = 1024 * 1024;
    // The 1000-byte body shows the edge: with a bound of 999 the announced length is refused and
    // nothing is written, with 1000 it passes whole. Without a length, 200000 bytes against 100000
    // are cut while they arrive. The 404 page is 10 bytes against a bound of 1 and still gives
    // 404, and the redirected request fits its bound of 11 exactly.
    const struct {
        std::string url;
        uint64_t bound;
        int result;
        size_t written;  // what the target holds afterwards, at most
    } cases[] = {
        {qortest::FaultUrl("/www/huge/x/x"), kMiB, qor::kBodyTooLargeResult, 0},
        {qortest::FaultUrl("/www/gib/x/x"), 64 * kMiB, qor::kBodyTooLargeResult, 64 * kMiB},
        {qortest::FaultUrl("/www/chunked/x/x"), kMiB, qor::kBodyTooLargeResult, kMiB},
        {qortest::FaultUrl("/www/endless/x/x"), 3 * kMiB, qor::kBodyTooLargeResult, 3 * kMiB},
        {qortest::FaultUrl("/www/zempty/x/x"), kMiB, qor::kBodyTooLargeResult, kMiB},
        {qortest::FaultUrl("/nolength?size=200000"), 100000, qor::kBodyTooLargeResult, 100000},
        {qortest::FaultUrl("/bytes?size=1000"), 999, qor::kBodyTooLargeResult, 0},
        {qortest::FaultUrl("/bytes?size=1000"), 1000, 0, 1000},
        {qortest::FaultUrl("/status/404"), 1, 404, 10},
        {qortest::FaultUrl("/redirect?n=2&to=" + qortest::UrlEncode(SmallUrl())), 11, 0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " within " + std::to_string(c.bound));
        RecordingTarget target(dir_ / L"bounded.bin");
        qor::TransferOptions options;
        options.maxBodyBytes = c.bound;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.result, qor::HttpTransfer(c.url.c_str(), &target, options));
        // The endless body would never finish by itself, so the time limit shows that the bound
        // ended the transfer.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
        EXPECT_EQ(1, target.opens);
        EXPECT_EQ(1, target.closes);
        // A refused body may leave fewer bytes than the bound, so this is an upper limit; only a
        // successful transfer has to match exactly.
        EXPECT_LE(ReadFileBytes(target.file.path).size(), c.written);
        if (c.result == 0) {
            EXPECT_EQ(c.written, ReadFileBytes(target.file.path).size());
        }
    }
}

// Two bytes a second never add up to the minimum rate: cut once the grace is over, whatever the
// announced length, long before the stall limit would.
TEST_F(HttpTransferTest, ATrickleEndsWith28AtTheEndOfTheGrace) {
    RecordingTarget target(dir_ / L"trickle.bin");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT,
              qor::HttpTransfer(qortest::FaultUrl("/www/trickle/x/x").c_str(), &target));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower limit matters as much as the upper one: a slow start must not be cut before the
    // grace is over. Half a second allows for differences between the clocks.
    EXPECT_GE(seconds, qor::kGraceSeconds - 0.5);
    EXPECT_LT(seconds, qor::kGraceSeconds + 4.0);
    // Two bytes for each second of the longest time accepted above.
    EXPECT_LE(ReadFileBytes(target.file.path).size(), 2u * (qor::kGraceSeconds + 4));
}

TEST_F(HttpTransferTest, StalledTransferEndsWith28) {
    // Shortens the limit for this test only; TearDown sets it back to kStallSeconds.
    qor::SetStallSecondsForTesting(2);
    RecordingTarget target(dir_ / L"stalled.bin");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT,
              qor::HttpTransfer(qortest::FaultUrl("/stall?size=1000000&after=1000").c_str(), &target));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // libcurl judges the speed over its last few seconds of samples, so the limit bites a few
    // seconds after the last byte; with the real 60 s this is about a minute.
    EXPECT_LT(seconds, 15.0);
    // The bytes that came before the stall stay in the file after the failure.
    EXPECT_TRUE(ReadFileBytes(target.file.path) == Pattern(1000));
}

// libcurl keeps calling the progress function while nothing arrives, so a flag set by another
// thread still ends a stalled transfer.
TEST_F(HttpTransferTest, CancelFromAnotherThreadEndsAStalledTransfer) {
    // Written by the signaller while the transfer reads it on this thread, hence atomic. The file
    // keeps a pointer to it, so it has to outlive the transfer.
    std::atomic<bool> cancel{false};
    qor::CQorWebFile file;
    file.path = dir_ / L"stalled-cancel.bin";
    file.cancelFlag = &cancel;
    std::thread signaller([&] {
        // Waiting for the last byte puts the cancel inside the stall. Set earlier, the flag could
        // be seen by the write callback and end the transfer with CURLE_WRITE_ERROR instead.
        AwaitFileBytes(file.path, 1000);  // all the server sends before it stalls
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    int result = qor::HttpTransfer(qortest::FaultUrl("/stall?size=1000000&after=1000").c_str(), &file);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The thread must be joined before it goes out of scope, because destroying a joinable
    // std::thread ends the process.
    signaller.join();
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, result);
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(ReadFileBytes(file.path) == Pattern(1000));
}

TEST_F(HttpTransferTest, HostThatNeverAcceptsTimesOutAfter15Seconds) {
    RecordingTarget target(dir_ / L"never.bin");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT,
              qor::HttpTransfer(qortest::LoopbackUrl(qortest::NeverAcceptPort(), "/x").c_str(), &target));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A stall gives the same code 28, so the time is what ties this failure to the 15-second
    // connect timeout.
    EXPECT_GE(seconds, 14.0);
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(1, target.opens);
    EXPECT_EQ(1, target.closes);
}

TEST_F(HttpTransferTest, RefusedProxyOptionClosesTheTargetWithoutOpeningIt) {
    ScratchKey key(kMemberKey);
    key.Dword(L"Proxy Mode", 2);
    key.Text(L"Proxy Host", L"127.0.0.1");
    key.Dword(L"Proxy Port", static_cast<DWORD>(qortest::ProxyPort()));
    qortest::OptionRecorder recorder(true);
    // Makes the recorder fail this one option. The transfer has to stop there with that code,
    // because going on would send the request past the configured proxy.
    recorder.Refuse(CURLOPT_PROXY, CURLE_UNKNOWN_OPTION);
    RecordingTarget target(dir_ / L"refused.bin");
    EXPECT_EQ(CURLE_UNKNOWN_OPTION, qor::HttpTransfer(SmallUrl().c_str(), &target, recorder));
    EXPECT_EQ(0, target.opens);
    // Opens and closes are not always paired: the target is closed once even when the transfer
    // ends before opening it.
    EXPECT_EQ(1, target.closes);
    EXPECT_FALSE(FileExists(target.file.path));
}

// Each case fetches a URL of its own and finds the request's line in nginx's access log: a request
// through tinyproxy carries its Via header, one through microsocks comes from its bind address.
TEST_F(HttpTransferTest, DownloadsGoThroughTheConfiguredProxy) {
    std::wstring user = FromNarrow(qortest::kProxyUser), password = FromNarrow(qortest::kProxyPassword);
    std::wstring socksUser = FromNarrow(qortest::kSocksUser),
                 socksPassword = FromNarrow(qortest::kSocksPassword);
    // Nowhere means that the proxy itself refuses the request, so nginx must not log it at all.
    enum Through { Tinyproxy, SocksAuth, Socks, Nowhere };
    struct Case {
        const char* label;
        // The value written to "Proxy Mode": 2 and 4 lead to an HTTP proxy here and 3 to SOCKS5,
        // while the system proxy test at the end uses 1.
        DWORD mode;
        int port;
        bool credentials;
        std::wstring user, password;
        // For a refused request this is the proxy's own status, which comes back like a status
        // from the server.
        int result;
        Through through;
    } cases[] = {
        {"http proxy", 2, qortest::ProxyPort(), false, L"", L"", 0, Tinyproxy},
        {"http proxy of the default type", 4, qortest::ProxyPort(), false, L"", L"", 0, Tinyproxy},
        {"http proxy with basic auth", 2, qortest::ProxyAuthPort(), true, user, password, 0, Tinyproxy},
        {"http proxy with basic auth, none sent", 2, qortest::ProxyAuthPort(), false, L"", L"", 407, Nowhere},
        // tinyproxy answers a wrong password with 401 rather than 407.
        {"http proxy with basic auth, wrong password", 2, qortest::ProxyAuthPort(), true, user, L"wrong", 401,
         Nowhere},
        {"socks5", 3, qortest::SocksPort(), false, L"", L"", 0, Socks},
        {"socks5 with user and password", 3, qortest::SocksAuthPort(), true, socksUser, socksPassword, 0,
         SocksAuth},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Made anew for each case, so that user and password of one case do not serve the next,
        // which may expect to be refused without them.
        ScratchKey key(kMemberKey);
        key.Dword(L"Proxy Mode", c.mode);
        key.Text(L"Proxy Host", L"127.0.0.1");
        key.Dword(L"Proxy Port", static_cast<DWORD>(c.port));
        if (c.credentials) {
            key.Dword(L"Proxy Authorization", 1);
            key.Text(L"Proxy User", c.user);
            key.Text(L"Proxy Password", c.password);
        }
        // The number makes each address unique, so a line found in the log can only belong to this
        // case.
        std::string path = "transfer-http/small.txt?proxy-case=" + std::to_string(++n);
        size_t mark = qortest::AccessLogMark();
        RecordingTarget target(dir_ / L"proxied.txt");
        EXPECT_EQ(c.result, qor::HttpTransfer(qortest::NginxUrl(path).c_str(), &target)) << c.label;
        std::string log = qortest::AccessLogSince(mark);
        size_t at = log.find("/" + path + " ");
        // Checked before the body comparison, because after a refusal the target does not hold the
        // small file.
        if (c.through == Nowhere) {
            EXPECT_EQ(std::string::npos, at) << c.label;
            continue;
        }
        EXPECT_EQ("small body\n", ReadFileBytes(target.file.path)) << c.label;
        ASSERT_NE(std::string::npos, at) << c.label << "\n" << log;
        // Cuts out the one log line around the match, so a proxy name or address in a neighbouring
        // line cannot satisfy the checks. With no newline before the match the line starts at 0.
        size_t begin = log.rfind('\n', at);
        std::string line = log.substr(begin == std::string::npos ? 0 : begin + 1);
        line = line.substr(0, line.find('\n'));
        switch (c.through) {
            case Tinyproxy:
                EXPECT_NE(std::string::npos, line.find("tinyproxy")) << c.label << ": " << line;
                break;
            case SocksAuth:
                // The client address opens the log line, so the match must be at 0; the space
                // after it keeps an address from matching a longer one that begins the same way.
                EXPECT_EQ(0u, line.find(std::string(qortest::kSocksAuthBind) + " "))
                    << c.label << ": " << line;
                break;
            case Socks:
                EXPECT_EQ(0u, line.find(std::string(qortest::kSocksBind) + " ")) << c.label << ": " << line;
                break;
            case Nowhere:
                break;
        }
    }
}

// An answer's validators come back from the final answer only; sent again they go out after the
// fixed headers, and nginx answers 304 when they still match (its entity tag decides when both
// are sent). A value that could forge a header line is not sent at all.
TEST_F(HttpTransferTest, ConditionalRequestsCarryTheValidatorsOfAnEarlierAnswer) {
    qor::ResponseValidators got, redirected;
    qor::TransferOptions take;
    // validators is filled by the transfer and conditions, used further down, is read by it. Both
    // are plain pointers to objects of the caller, which must live until the call returns.
    take.validators = &got;
    RecordingTarget first(dir_ / L"first.txt");
    ASSERT_EQ(0, qor::HttpTransfer(SmallUrl().c_str(), &first, take));
    EXPECT_FALSE(got.etag.empty());
    EXPECT_FALSE(got.lastModified.empty());
    EXPECT_FALSE(got.date.empty());
    take.validators = &redirected;
    RecordingTarget second(dir_ / L"second.txt");
    ASSERT_EQ(
        0, qor::HttpTransfer(qortest::FaultUrl("/redirect?n=1&to=" + qortest::UrlEncode(SmallUrl())).c_str(),
                             &second, take));
    // Equal to the values of the direct request, so nothing was taken from the redirect answer.
    // The date is left out, as it may differ between two requests.
    EXPECT_EQ(got.etag, redirected.etag);
    EXPECT_EQ(got.lastModified, redirected.lastModified);

    qor::TransferOptions send;
    send.conditions = &got;
    RecordingTarget echo(dir_ / L"echo.txt");
    ASSERT_EQ(0, qor::HttpTransfer(qortest::FaultUrl("/headers").c_str(), &echo, send));
    const std::string request = ReadFileBytes(echo.file.path);
    // The fault server writes the lines it got with "\n".
    EXPECT_NE(std::string::npos, request.find("Accept: */*\nIf-None-Match: " + got.etag +
                                              "\nIf-Modified-Since: " + got.lastModified + "\n"))
        << request;

    // An empty field sends no header for it, so the last case is a plain request. The old time
    // gives the full body because the file was written later than that.
    struct Case {
        const char* label;
        std::string etag, lastModified;
        int result;
    } cases[] = {
        {"both as they were", got.etag, got.lastModified, 304},
        {"the tag alone", got.etag, "", 304},
        {"the time alone", "", got.lastModified, 304},
        {"another tag with the right time", "\"other\"", got.lastModified, 0},
        {"an older time", "", "Mon, 01 Jan 2001 00:00:00 GMT", 0},
        {"none", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qor::ResponseValidators conditions;
        conditions.etag = c.etag;
        conditions.lastModified = c.lastModified;
        send.conditions = &conditions;
        RecordingTarget target(dir_ / L"conditional.txt");
        EXPECT_EQ(c.result, qor::HttpTransfer(SmallUrl().c_str(), &target, send));
        // A 304 carries no body, so the target ends up with nothing and the caller has to keep the
        // copy it already had.
        EXPECT_EQ(c.result == 0 ? "small body\n" : "", ReadFileBytes(target.file.path));
    }

    qor::ResponseValidators forged;
    // Sent as it stands, the line break would end the If-None-Match header and make X-Forged a
    // header of its own.
    forged.etag = "\"a\"\r\nX-Forged: 1";
    // Has no line break but is held back as well. Neither value fails the transfer: the request
    // just goes out without conditions.
    forged.lastModified = std::string(600, 'a');
    send.conditions = &forged;
    RecordingTarget refused(dir_ / L"forged.txt");
    ASSERT_EQ(0, qor::HttpTransfer(qortest::FaultUrl("/headers").c_str(), &refused, send));
    const std::string plain = ReadFileBytes(refused.file.path);
    EXPECT_EQ(std::string::npos, plain.find("X-Forged")) << plain;
    EXPECT_EQ(std::string::npos, plain.find("If-")) << plain;
}

// One session's transfers go over one kept connection, and each still sets everything of its own:
// conditions and the proxy of one transfer are gone in the next.
TEST_F(HttpTransferTest, TransfersOfOneSessionShareAConnectionAndNothingElse) {
    qor::TransferSession session;
    qor::TransferOptions options;
    options.session = &session;
    // Takes options by reference, so a change to options.conditions between two calls counts for
    // the next fetch.
    auto fetch = [&](const std::string& url, const std::wstring& name) {
        RecordingTarget target(dir_ / name);
        EXPECT_EQ(0, qor::HttpTransfer(url.c_str(), &target, options)) << url;
        return ReadFileBytes(target.file.path);
    };
    size_t mark = qortest::AccessLogMark();
    fetch(SmallUrl() + "?session=1", L"s1.txt");
    fetch(SmallUrl() + "?session=2", L"s2.txt");
    const std::string one = LineOf(mark, "?session=1"), two = LineOf(mark, "?session=2");
    // Two lines without a connection value would compare equal below, so the value must first be
    // shown to exist.
    EXPECT_NE("", qortest::LogConnection(one)) << one;
    EXPECT_EQ(qortest::LogConnection(one), qortest::LogConnection(two)) << one << "\n" << two;

    qor::ResponseValidators conditions;
    // A tag of its own that no earlier answer supplied, so finding the header in one echo and not
    // in the next can only come from options.conditions.
    conditions.etag = "\"kept\"";
    options.conditions = &conditions;
    EXPECT_NE(std::string::npos, fetch(qortest::FaultUrl("/headers"), L"h1.txt").find("If-None-Match"));
    options.conditions = nullptr;
    EXPECT_EQ(std::string::npos, fetch(qortest::FaultUrl("/headers"), L"h2.txt").find("If-None-Match"));

    mark = qortest::AccessLogMark();
    {
        // Lives only to the end of this block. The fourth fetch then finds no proxy values and has
        // to go direct, although the session has just used a connection through the proxy.
        ScratchKey key(kMemberKey);
        key.Dword(L"Proxy Mode", 2);
        key.Text(L"Proxy Host", L"127.0.0.1");
        key.Dword(L"Proxy Port", static_cast<DWORD>(qortest::ProxyPort()));
        fetch(SmallUrl() + "?session=3", L"s3.txt");
    }
    fetch(SmallUrl() + "?session=4", L"s4.txt");
    const std::string proxied = LineOf(mark, "?session=3"), direct = LineOf(mark, "?session=4");
    EXPECT_NE(std::string::npos, proxied.find("tinyproxy")) << proxied;
    // nginx logs "-" for an absent header, so this shows that no proxy stood in between.
    EXPECT_NE(std::string::npos, direct.find("via=\"-\"")) << direct;
    EXPECT_EQ(0u, direct.find("127.0.0.1 ")) << direct;
}

// A kept connection the server has closed meanwhile, after its idle time or at once after an
// answer without saying so, is replaced by a new one: the next transfer does not fail.
TEST_F(HttpTransferTest, AKeptConnectionTheServerClosedIsReplacedWithoutAFailure) {
    struct Case {
        const char* label;
        std::string url;
        // Milliseconds between transfers: long enough for the server to close the connection
        // before the session tries to use it again.
        DWORD pause;
    } cases[] = {
        {"idle longer than the server keeps it", qortest::NginxIdleCloseUrl("transfer-http/small.txt"), 2500},
        {"closed right after each answer", qortest::FaultUrl("/www/drop/small/transfer-http/small.txt"), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qor::TransferSession session;
        qor::TransferOptions options;
        options.session = &session;
        const size_t mark = qortest::AccessLogMark();
        // Three transfers give two occasions on which the session meets a closed connection.
        for (int i = 1; i <= 3; ++i) {
            RecordingTarget target(dir_ / L"closed.txt");
            const std::string url = c.url + "?closed=" + std::to_string(i);
            EXPECT_EQ(0, qor::HttpTransfer(url.c_str(), &target, options)) << i;
            EXPECT_EQ("small body\n", ReadFileBytes(target.file.path)) << i;
            ::Sleep(c.pause);
        }
        if (c.url.find("idle-close") != std::string::npos) {
            const std::string first = LineOf(mark, "?closed=1"), second = LineOf(mark, "?closed=2");
            // Different connections prove that the server really closed the first one; otherwise
            // the test could pass on a connection that was simply kept. The other case is judged
            // by its results and bodies alone.
            EXPECT_NE(qortest::LogConnection(first), qortest::LogConnection(second)) << first << "\n"
                                                                                     << second;
        }
    }
}

TEST_F(HttpTransferTest, SystemProxySettingsAreFollowed) {
    SavedInternetSettings saved;
    // The list holds an entry for each scheme. The https entry points to port 1, so picking the
    // wrong one would fail, and the capitals in "HTTP" show that the scheme is matched in any
    // case.
    saved.Set(1, L"HTTP=127.0.0.1:" + std::to_wstring(qortest::ProxyPort()) + L";https=127.0.0.1:1");
    ScratchKey key(kMemberKey);
    key.Dword(L"Proxy Mode", 1);
    size_t mark = qortest::AccessLogMark();
    RecordingTarget target(dir_ / L"system.txt");
    EXPECT_EQ(0,
              qor::HttpTransfer(qortest::NginxUrl("transfer-http/small.txt?system-proxy").c_str(), &target));
    std::string log = qortest::AccessLogSince(mark);
    size_t at = log.find("system-proxy");
    ASSERT_NE(std::string::npos, at) << log;
    // Searches from the address onwards, so a proxied request logged earlier cannot satisfy the
    // check.
    EXPECT_NE(std::string::npos, log.find("tinyproxy", at)) << log;
}

}  // namespace qortest
