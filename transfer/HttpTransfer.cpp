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
#include "transfer/ProxySettings.h"
#include "transfer/ServerCertificate.h"
#include "transfer/TransferSession.h"

namespace qor {
namespace {

std::atomic<long> g_stallSeconds{kStallSeconds};

// A redirect loop would otherwise keep the transfer going for ever.
constexpr long kMaxRedirects = 30;

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    size_t length = size * count;
    auto* target = static_cast<IQorWebFile*>(context);
    if (target && FAILED(target->Write(data, static_cast<uint32_t>(length)))) return 0;
    return length;
}

int ReportTransfer(void* context, double expected, double downloaded, double, double) {
    auto* target = static_cast<IQorWebFile*>(context);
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

size_t TakeHeader(char* line, size_t size, size_t count, void* context) {
    static_cast<ResponseValidators*>(context)->TakeHeaderLine(line, size * count);
    return size * count;
}

// What the pre-request check needs, and what it found.
struct ServerCheck {
    CURL* handle = nullptr;
    bool refused = false;
};

// Runs once the connection (and its TLS session) is up, before each request of the transfer,
// redirects included, and also on a kept connection that the transfer reuses: an https server
// whose certificate does not verify gets no request, and nothing of its answer reaches the target.
int CheckServer(void* context, char*, char*, int, int) {
    auto* check = static_cast<ServerCheck*>(context);
    std::wstring server;
    const HRESULT verdict = VerifyTransferServer(check->handle, &server);
    if (SUCCEEDED(verdict)) return CURL_PREREQFUNC_OK;
    // The caller logs the address with code 60; why the certificate failed is known only here.
    WriteUpdateLog(L"服务器证书未通过验证：%s，错误码：0x%08X", server.c_str(),
                   static_cast<unsigned>(verdict));
    check->refused = true;
    return CURL_PREREQFUNC_ABORT;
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

CURLcode SetOptions(CURL* h, CurlOptionSink& sink, const char* url, curl_slist* headers, IQorWebFile* target,
                    ResponseValidators* validators, ServerCheck* check) {
    CURLcode rc;
    if ((rc = sink.SetPointer(h, CURLOPT_URL, url))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_HTTPGET, 1L))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_HTTPHEADER, headers))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_CONNECTTIMEOUT, 15L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_WRITEFUNCTION, AsFunction(&WriteBody)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_WRITEDATA, target))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_NOPROGRESS, 0L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_PROGRESSFUNCTION, AsFunction(&ReportTransfer)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_PROGRESSDATA, target))) return rc;
    if (validators) {
        if ((rc = sink.SetFunction(h, CURLOPT_HEADERFUNCTION, AsFunction(&TakeHeader)))) return rc;
        if ((rc = sink.SetPointer(h, CURLOPT_HEADERDATA, validators))) return rc;
    }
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
    return sink.SetPointer(h, CURLOPT_PREREQDATA, check);
}

}  // namespace

void SetStallSecondsForTesting(long seconds) { g_stallSeconds.store(seconds > 0 ? seconds : kStallSeconds); }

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
    if (options.session) {
        h = options.session->Take();
    } else {
        own.Reset(curl_easy_init());
        h = own.Get();
    }
    ServerCheck check;
    check.handle = h;
    bool performFailed = false;
    if (options.validators) options.validators->Clear();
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
        for (const std::string& line : lines) {
            curl_slist* longer = curl_slist_append(headers.Get(), line.c_str());
            if (!longer) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            headers.Release();  // appending kept the list and returned its head
            headers.Reset(longer);
        }
        if (result == CURLE_OK)
            result = SetOptions(h, sink, url, headers.Get(), target, options.validators, &check);
        if (result == CURLE_OK) result = ApplyProxy(h, sink);
        if (result == CURLE_OK) {
            // Not examined: a target that did not open refuses the first block, which ends with 23.
            if (target) target->Open();
            result = curl_easy_perform(h);
            performFailed = result != CURLE_OK;
            // The check ends the transfer as an abort; it is a server that did not verify.
            if (check.refused) result = CURLE_PEER_FAILED_VERIFICATION;
            if (result == CURLE_OK) {
                long status = 0;
                result = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
                if (result == CURLE_OK && status != 200) result = static_cast<int>(status);
            }
        }
    }
    if (target) target->Close();
    // A session's handle stays for the next transfer, pointing at nothing of this one.
    if (options.session && h) {
        if (performFailed)
            options.session->Discard();
        else
            curl_easy_reset(h);
    }
    return result;
}

}  // namespace qor
