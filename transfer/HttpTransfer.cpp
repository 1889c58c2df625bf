// libcurl marks the double-based progress callback deprecated; the transfer uses it on purpose.
#define CURL_DISABLE_DEPRECATION
#include "transfer/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/log/LogWriter.h"
#include "platform/AsciiFold.h"
#include "transfer/CurlHandles.h"
#include "transfer/MultiplexedTransfers.h"
#include "transfer/ProxySettings.h"
#include "transfer/ServerBackOff.h"
#include "transfer/ServerCertificate.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

std::atomic<long> g_stallSeconds{kStallSeconds};
std::atomic<unsigned> g_graceSeconds{kGraceSeconds};

// A redirect loop would otherwise keep the transfer going for ever.
constexpr long kMaxRedirects = 30;

// What the callbacks of one transfer share: the target, the bound and deadline of the answer
// being received, and what the pre-request check found.
struct Receiving {
    CURL* handle = nullptr;
    IQorWebFile* target = nullptr;
    ResponseValidators* validators = nullptr;
    uint64_t maxBody = 0;     // 0: no bound
    uint64_t resumeFrom = 0;  // the bytes the target holds; 0: a whole body
    bool opened = false;      // with resumeFrom: the target was opened for an answer that starts over
    bool rangeGiven = false;  // the current answer's Content-Range
    uint64_t rangeStart = 0;
    bool wrongRange = false;
    long status = 0;         // of the answer whose headers or body are arriving
    uint64_t announced = 0;  // its Content-Length, when it gave one past the bound
    uint64_t received = 0;   // body bytes of the current request
    ULONGLONG sentAt = 0;    // when its request went out; 0 before the first
    // The connections this transfer shares with others, and what they had received when its request
    // went out: over HTTP/2 the line's bytes, not this answer's alone, are held to the deadline.
    MultiplexedTransfers* shared = nullptr;
    uint64_t sharedAtSent = 0;
    bool refusedServer = false;
    std::wstring refusedAt;  // the server that did not verify, and why
    HRESULT refusal = S_OK;
    bool tooLarge = false;
    bool tooSlow = false;
};

uint64_t BodyLimit(const Receiving& r) {
    if (r.maxBody == 0) return UINT64_MAX;
    if (r.status == 200) return r.maxBody;
    if (r.status == 206 && r.resumeFrom) return r.maxBody > r.resumeFrom ? r.maxBody - r.resumeFrom : 0;
    return kMaxErrorPageBytes;
}

// Whether a 206 continues the bytes the target holds: its range starts where they end.
bool ContinuesKept(const Receiving& r) { return r.rangeGiven && r.rangeStart == r.resumeFrom; }

// With kept bytes, where a block of the body goes: true to the target (opened first for an answer
// that starts over), false dropped; a wrong range refuses the body (*refuse).
bool ResumedBodyReachesTarget(Receiving& r, bool* refuse) {
    *refuse = false;
    if (r.status == 206) {
        if (ContinuesKept(r)) return true;
        r.wrongRange = true;
        *refuse = true;
        return false;
    }
    if (r.status != 200) return false;
    if (!r.opened) {
        r.opened = true;
        if (r.target && FAILED(r.target->Open())) *refuse = true;
    }
    return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    size_t length = size * count;
    auto* r = static_cast<Receiving*>(context);
    // Refused before it reaches the target: nothing of a body past its bound is written.
    if (length > BodyLimit(*r) - r->received) {
        r->tooLarge = true;
        return 0;
    }
    r->received += length;
    if (r->shared) r->shared->CountReceived(length);
    if (r->resumeFrom) {
        bool refuse = false;
        if (!ResumedBodyReachesTarget(*r, &refuse)) return refuse ? 0 : length;
        if (refuse) return 0;
    }
    if (r->target && FAILED(r->target->Write(data, static_cast<uint32_t>(length)))) return 0;
    return length;
}

// Over a shared HTTP/2 connection many answers split one line: each may come slower than the
// minimum while the line as a whole keeps it, and the bound on a batch's time stays that of the
// same files one after the other.
bool BehindDeadline(const Receiving& r) {
    if (r.sentAt == 0) return false;
    const ULONGLONG elapsed = ::GetTickCount64() - r.sentAt;
    const ULONGLONG grace = g_graceSeconds.load() * 1000ull;
    if (elapsed <= grace) return false;
    const bool line = r.shared && r.shared->Multiplexes();  // HTTP/1.1: a connection of its own
    const uint64_t received = line ? r.shared->Received() - r.sharedAtSent : r.received;
    return received < (elapsed - grace) * kMinimumBytesPerSecond / 1000;
}

int ReportTransfer(void* context, double expected, double downloaded, double, double) {
    auto* r = static_cast<Receiving*>(context);
    if (BehindDeadline(*r)) {
        r->tooSlow = true;
        return 1;
    }
    IQorWebFile* target = r->target;
    if (!target) return 0;
    HRESULT hr;
    if (expected > 0.000001)
        hr = target->SetProgress(downloaded / expected);
    else if (std::isnan(expected))
        return 0;
    else
        hr = target->SetProgress(0.0);
    return hr != S_OK ? 1 : 0;
}

// The digits at the start of `text` (after blanks); false without any, or past 2^63.
bool ReadCount(const char* text, size_t length, uint64_t* value) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == length || text[i] < '0' || text[i] > '9') return false;
    uint64_t n = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (n > (UINT64_MAX >> 1) / 10) return false;
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    *value = n;
    return true;
}

bool StartsWithFolded(const char* line, size_t length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return length >= n && AsciiFoldEqual(std::string(line, n), std::string(prefix));
}

size_t TakeHeader(char* line, size_t size, size_t count, void* context) {
    const size_t length = size * count;
    auto* r = static_cast<Receiving*>(context);
    if (r->validators) r->validators->TakeHeaderLine(line, length);
    uint64_t value = 0;
    if (StartsWithFolded(line, length, "HTTP/")) {
        // Every answer of the transfer (redirects, interim answers) starts with its status line.
        const char* blank = static_cast<const char*>(std::memchr(line, ' ', length));
        r->status = blank && ReadCount(blank, length - (blank - line), &value) ? static_cast<long>(value) : 0;
        r->rangeGiven = false;
    } else if (StartsWithFolded(line, length, "Content-Range:")) {
        // "bytes FIRST-LAST/LENGTH": only where it starts matters, the body's bound does the rest.
        size_t i = 14;
        while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (StartsWithFolded(line + i, length - i, "bytes ") &&
            ReadCount(line + i + 6, length - i - 6, &value)) {
            r->rangeGiven = true;
            r->rangeStart = value;
        }
    } else if (StartsWithFolded(line, length, "Content-Length:") &&
               ReadCount(line + 15, length - 15, &value) && value > BodyLimit(*r) &&
               (r->status < 300 || r->status >= 400)) {
        // Refused before the body: a redirect's note is never read, its length does not matter.
        r->announced = value;
        r->tooLarge = true;
        return 0;
    }
    return length;
}

// Runs once the connection (and its TLS session) is up, before each request of the transfer,
// redirects included, and also on a kept or shared connection that the transfer reuses: an https
// server whose certificate does not verify gets no request, and nothing of its answer reaches the
// target. Perhaps on another thread than the transfer's caller, who logs the refusal.
int CheckServer(void* context, char*, char*, int, int) {
    auto* r = static_cast<Receiving*>(context);
    std::wstring server;
    const HRESULT verdict = VerifyTransferServer(r->handle, &server);
    if (SUCCEEDED(verdict)) {
        // The deadline counts from the request; connecting and the check have bounds of their own.
        r->sentAt = ::GetTickCount64();
        r->received = 0;
        if (r->shared) r->sharedAtSent = r->shared->Received();
        r->status = 0;
        return CURL_PREREQFUNC_OK;
    }
    r->refusedServer = true;
    r->refusedAt = server;
    r->refusal = verdict;
    return CURL_PREREQFUNC_ABORT;
}

// A busy server's Retry-After, as libcurl reads it (seconds, or an HTTP date made into seconds from
// now), for the attempt loop; the log says what the server asked.
void NoteBackOff(CURL* h, const char* url, long status) {
    curl_off_t seconds = 0;
    if (curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds <= 0) return;
    const unsigned wait = seconds > kMaxBackOffSeconds ? kMaxBackOffSeconds : static_cast<unsigned>(seconds);
    NoteServerBackOff(wait);
    WriteUpdateLog(L"服务器繁忙（%ld），要求%u秒后重试：%S", status, wait, url);
}

bool StartsWithHttps(const char* url) {
    if (!url) return false;
    const std::string scheme(url, std::find(url, url + std::strlen(url), ':'));
    return AsciiFoldEqual(scheme, std::string("https"));
}

template <typename Fn>
void (*AsFunction(Fn* fn))() {
    return reinterpret_cast<void (*)()>(fn);
}

CURLcode SetOptions(CURL* h, CurlOptionSink& sink, const char* url, curl_slist* headers, Receiving* receiving,
                    const MultiplexedTransfers* shared) {
    const bool multiplexed = shared != nullptr;
    CURLcode rc;
    if ((rc = sink.SetPointer(h, CURLOPT_URL, url))) return rc;
    // Transfers that share connections ask for HTTP/2 over TLS and wait for a connection under way
    // to say whether it multiplexes rather than open one more; all others keep HTTP/1.1.
    if ((rc = sink.SetLong(h, CURLOPT_HTTP_VERSION,
                           multiplexed ? static_cast<long>(CURL_HTTP_VERSION_2TLS)
                                       : static_cast<long>(CURL_HTTP_VERSION_1_1))))
        return rc;
    if (multiplexed && shared->WaitForMultiplexing() && (rc = sink.SetLong(h, CURLOPT_PIPEWAIT, 1L)))
        return rc;
    if ((rc = sink.SetLong(h, CURLOPT_HTTPGET, 1L))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_HTTPHEADER, headers))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_CONNECTTIMEOUT, 15L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_WRITEFUNCTION, AsFunction(&WriteBody)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_WRITEDATA, receiving))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_NOPROGRESS, 0L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_PROGRESSFUNCTION, AsFunction(&ReportTransfer)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_PROGRESSDATA, receiving))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_HEADERFUNCTION, AsFunction(&TakeHeader)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_HEADERDATA, receiving))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_FOLLOWLOCATION, 1L))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_MAXREDIRS, kMaxRedirects))) return rc;
    // A server that stops sending would otherwise hold the job for ever.
    if ((rc = sink.SetLong(h, CURLOPT_LOW_SPEED_LIMIT, 1L))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load()))) return rc;
    // A transfer that starts on https stays on https: a redirect cannot take it to plain HTTP.
    if ((rc = sink.SetPointer(h, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithHttps(url) ? "https" : "http,https")))
        return rc;
    // The platform's own checks stay on; the program's own check runs before every request.
    if ((rc = sink.SetLong(h, CURLOPT_SSL_VERIFYPEER, 1L))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_SSL_VERIFYHOST, 2L))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT))))
        return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_PREREQFUNCTION, AsFunction(&CheckServer)))) return rc;
    return sink.SetPointer(h, CURLOPT_PREREQDATA, receiving);
}

}  // namespace

void SetStallSecondsForTesting(long seconds) { g_stallSeconds.store(seconds > 0 ? seconds : kStallSeconds); }
void SetGraceSecondsForTesting(unsigned seconds) {
    g_graceSeconds.store(seconds > 0 ? seconds : kGraceSeconds);
}

int HttpTransfer(const char* url, IQorWebFile* target) {
    return HttpTransfer(url, target, TransferOptions(), DefaultCurlOptions());
}

int HttpTransfer(const char* url, IQorWebFile* target, CurlOptionSink& sink) {
    return HttpTransfer(url, target, TransferOptions(), sink);
}

int HttpTransfer(const char* url, IQorWebFile* target, const TransferOptions& options, CurlOptionSink& sink) {
    int result = CURLE_OK;
    // The list outlives the handle that points at it.
    UniqueCurlList headers;
    UniqueCurl own;
    CURL* h = nullptr;
    // Only https may multiplex (HTTP/2 by ALPN); plain HTTP keeps a connection of the session's own.
    MultiplexedTransfers* shared =
        options.session && StartsWithHttps(url) ? options.session->Multiplexed() : nullptr;
    // A shared transfer takes a handle of its own, the connections being the shared ones: libcurl
    // 7.88 ends the next transfer of a handle that ran one over HTTP/2 in a multi handle with 43.
    TransferSession* session = shared ? nullptr : options.session;
    if (session) {
        h = session->Take();
    } else {
        own.Reset(curl_easy_init());
        h = own.Get();
    }
    Receiving receiving;
    receiving.handle = h;
    receiving.target = target;
    receiving.validators = options.validators;
    receiving.maxBody = options.maxBodyBytes;
    receiving.resumeFrom = options.resumeFrom;
    receiving.shared = shared;
    bool performFailed = false;
    if (options.validators) options.validators->Clear();
    NoteServerBackOff(0);
    if (!h) {
        result = CURLE_FAILED_INIT;
    } else {
        std::vector<std::string> lines = {"Content-Type: application/octet-stream", "User-Agent: Mozilla/4.0",
                                          "Accept: */*"};
        if (const ResponseValidators* conditions = options.conditions) {
            if (IsSafeValidatorValue(conditions->etag)) lines.push_back("If-None-Match: " + conditions->etag);
            if (IsSafeValidatorValue(conditions->lastModified))
                lines.push_back("If-Modified-Since: " + conditions->lastModified);
        }
        if (options.resumeFrom) {
            // Without a validator to tie it to, the rest could be of another version of the body.
            if (!IsSafeValidatorValue(options.ifRange)) {
                receiving.resumeFrom = 0;
            } else {
                lines.push_back("Range: bytes=" + std::to_string(options.resumeFrom) + "-");
                lines.push_back("If-Range: " + options.ifRange);
            }
        }
        for (const std::string& line : lines) {
            curl_slist* longer = curl_slist_append(headers.Get(), line.c_str());
            if (!longer) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            headers.Release();  // appending kept the list and returned its head
            headers.Reset(longer);
        }
        if (result == CURLE_OK) result = SetOptions(h, sink, url, headers.Get(), &receiving, shared);
        if (result == CURLE_OK) result = ApplyProxy(h, sink);
        if (result == CURLE_OK) {
            // Not examined: a target that did not open refuses the first block, which ends with 23.
            if (target && !receiving.resumeFrom) target->Open();
            result = shared ? shared->Perform(h) : curl_easy_perform(h);
            performFailed = result != CURLE_OK;
            // The check ends the transfer as an abort; it is a server that did not verify. The
            // caller logs the address with code 60; why the certificate failed is known only here.
            if (receiving.refusedServer) {
                result = CURLE_PEER_FAILED_VERIFICATION;
                WriteUpdateLog(L"服务器证书未通过验证：%s，错误码：0x%08X", receiving.refusedAt.c_str(),
                               static_cast<unsigned>(receiving.refusal));
            }
            if (receiving.wrongRange) {
                result = 206;
                WriteUpdateLog(L"服务器应答的范围不是所请求的（自第%I64u字节起），已停止接收",
                               static_cast<unsigned long long>(receiving.resumeFrom));
            } else if (receiving.tooLarge) {
                result = kBodyTooLargeResult;
                if (receiving.announced)
                    WriteUpdateLog(L"服务器应答长度%I64u字节超过上限%I64u字节，未接收",
                                   static_cast<unsigned long long>(receiving.announced),
                                   static_cast<unsigned long long>(BodyLimit(receiving)));
                else
                    WriteUpdateLog(L"服务器应答超过上限%I64u字节，已停止接收",
                                   static_cast<unsigned long long>(BodyLimit(receiving)));
            } else if (receiving.tooSlow) {
                result = CURLE_OPERATION_TIMEDOUT;
                WriteUpdateLog(
                    L"服务器应答过慢（%I64u秒只收到%I64u字节，每秒不足%u字节），已停止接收",
                    static_cast<unsigned long long>((::GetTickCount64() - receiving.sentAt) / 1000),
                    static_cast<unsigned long long>(receiving.received), kMinimumBytesPerSecond);
            }
            if (result == CURLE_OK) {
                long status = 0;
                result = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
                if (result == CURLE_OK && receiving.resumeFrom && status == 206)
                    result = ContinuesKept(receiving) ? CURLE_OK : 206;
                else if (result == CURLE_OK && status != 200)
                    result = static_cast<int>(status);
                // A whole answer with no body still starts over.
                if (result == CURLE_OK && receiving.resumeFrom && status == 200 && !receiving.opened &&
                    target)
                    target->Open();
                if (status == 503 || status == 429) NoteBackOff(h, url, status);
            }
        }
    }
    if (target) target->Close();
    // A session's handle stays for the next transfer, pointing at nothing of this one.
    if (session && h) {
        if (performFailed)
            session->Discard();
        else
            curl_easy_reset(h);
    }
    return result;
}

}  // namespace qor
