// libcurl marks the double-based progress callback deprecated; the transfer uses it on purpose.
#define CURL_DISABLE_DEPRECATION
#include "transfer/HttpTransfer.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>

#include "transfer/ProxySettings.h"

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

template <typename Fn>
void (*AsFunction(Fn* fn))() {
    return reinterpret_cast<void (*)()>(fn);
}

CURLcode SetOptions(CURL* h, CurlOptionSink& sink, const char* url, curl_slist* headers, IQorWebFile* target) {
    CURLcode rc;
    if ((rc = sink.SetPointer(h, CURLOPT_URL, url))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_HTTPGET, 1L))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_HTTPHEADER, headers))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_CONNECTTIMEOUT, 15L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_WRITEFUNCTION, AsFunction(&WriteBody)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_WRITEDATA, target))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_NOPROGRESS, 0L))) return rc;
    if ((rc = sink.SetFunction(h, CURLOPT_PROGRESSFUNCTION, AsFunction(&ReportTransfer)))) return rc;
    if ((rc = sink.SetPointer(h, CURLOPT_PROGRESSDATA, target))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_FOLLOWLOCATION, 1L))) return rc;
    if ((rc = sink.SetLong(h, CURLOPT_MAXREDIRS, kMaxRedirects))) return rc;
    // A server that stops sending would otherwise hold the job for ever.
    if ((rc = sink.SetLong(h, CURLOPT_LOW_SPEED_LIMIT, 1L))) return rc;
    return sink.SetLong(h, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
}

}  // namespace

void SetStallSecondsForTesting(long seconds) { g_stallSeconds.store(seconds > 0 ? seconds : kStallSeconds); }

int HttpTransfer(const char* url, IQorWebFile* target) { return HttpTransfer(url, target, DefaultCurlOptions()); }

int HttpTransfer(const char* url, IQorWebFile* target, CurlOptionSink& sink) {
    int result = CURLE_OK;
    curl_slist* headers = nullptr;
    CURL* h = curl_easy_init();
    if (!h) {
        result = CURLE_FAILED_INIT;
    } else {
        for (const char* line : {"Content-Type: application/octet-stream", "User-Agent: Mozilla/4.0", "Accept: */*"}) {
            curl_slist* longer = curl_slist_append(headers, line);
            if (!longer) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            headers = longer;
        }
        if (result == CURLE_OK) result = SetOptions(h, sink, url, headers, target);
        if (result == CURLE_OK) result = ApplyProxy(h, sink);
        if (result == CURLE_OK) {
            // Not examined: a target that did not open refuses the first block, which ends with 23.
            if (target) target->Open();
            result = curl_easy_perform(h);
            if (result == CURLE_OK) {
                long status = 0;
                result = curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
                if (result == CURLE_OK && status != 200) result = static_cast<int>(status);
            }
        }
    }
    if (target) target->Close();
    curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
    return result;
}

}  // namespace qor
