#include "transfer/MultiplexedTransfers.h"

#include <windows.h>

#include <algorithm>

namespace qor {
namespace {
// How long the driver sleeps at most with nothing arriving: the transfers' progress callbacks, and
// with them a stop and the deadlines, are seen at least this often.
constexpr int kPollMilliseconds = 100;

// Windows 8.1 or later, as libcurl's Schannel asks before it offers ALPN: ntdll's own version,
// which does not depend on the program's manifest as the Win32 version functions do.
bool SchannelOffersAlpn() {
    using GetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<GetVersionFn>(
                                 reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!get || get(&version) != 0) return false;
    return version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 3);
}
}  // namespace

MultiplexedTransfers::MultiplexedTransfers(long connections)
    : multi_(::curl_multi_init()), alpn_(SchannelOffersAlpn()) {
    if (!multi_) return;
    ::curl_multi_setopt(multi_.Get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    ::curl_multi_setopt(multi_.Get(), CURLMOPT_MAX_HOST_CONNECTIONS, connections);
    driver_ = std::thread([this] { Drive(); });
}

MultiplexedTransfers::~MultiplexedTransfers() {
    if (!driver_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    ::curl_multi_wakeup(multi_.Get());
    driver_.join();
}

CURLcode MultiplexedTransfers::Perform(CURL* easy) {
    if (!multi_) return ::curl_easy_perform(easy);
    Running transfer{easy};
    std::unique_lock<std::mutex> hold(lock_);
    arriving_.push_back(&transfer);
    ::curl_multi_wakeup(multi_.Get());
    finished_.wait(hold, [&] { return transfer.done; });
    return transfer.result;
}

void MultiplexedTransfers::Finish(Running* transfer, CURLcode result) {
    std::lock_guard<std::mutex> hold(lock_);
    transfer->result = result;
    transfer->done = true;
    finished_.notify_all();
}

void MultiplexedTransfers::Drive() {
    CURLM* multi = multi_.Get();
    std::vector<Running*> running;  // the driver's own
    for (;;) {
        std::vector<Running*> arrived;
        {
            std::lock_guard<std::mutex> hold(lock_);
            arrived.swap(arriving_);
            if (ending_ && running.empty() && arrived.empty()) return;
        }
        for (Running* transfer : arrived) {
            if (::curl_multi_add_handle(multi, transfer->easy) == CURLM_OK)
                running.push_back(transfer);
            else
                Finish(transfer, CURLE_FAILED_INIT);
        }
        int active = 0;
        ::curl_multi_perform(multi, &active);
        // An answer's first line tells the protocol: over HTTP/2 the callers may add transfers
        // before the first has ended (a large file's would come late).
        if (!multiplexes_.load())
            for (const Running* transfer : running) {
                long version = 0;
                if (::curl_easy_getinfo(transfer->easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
                    version >= CURL_HTTP_VERSION_2_0)
                    multiplexes_.store(true);
            }
        int left = 0;
        while (CURLMsg* message = ::curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;  // the message goes with the handle
            ::curl_multi_remove_handle(multi, easy);
            auto it = std::find_if(running.begin(), running.end(),
                                   [easy](const Running* transfer) { return transfer->easy == easy; });
            if (it == running.end()) continue;
            Running* transfer = *it;
            running.erase(it);
            Finish(transfer, result);
        }
        ::curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

}  // namespace qor
