// Transfers of several threads through one libcurl multi handle, driven by a thread of its own:
// those to an HTTP/2 server share one connection (a TLS handshake under Wine costs more than many
// small files), an HTTP/1.1 server still gets one connection per transfer under way.
#pragma once
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer/CurlHandles.h"

namespace qor {

class MultiplexedTransfers {
public:
    // At most `connections` connections to a server, however many transfers wait for one.
    explicit MultiplexedTransfers(long connections);
    ~MultiplexedTransfers();  // no Perform may be under way
    MultiplexedTransfers(const MultiplexedTransfers&) = delete;
    MultiplexedTransfers& operator=(const MultiplexedTransfers&) = delete;

    // Runs `easy` to its end, as curl_easy_perform does, and returns its code; the caller waits,
    // while the handle's callbacks run on the driver's thread. Without a multi handle (libcurl
    // could not make one) it is curl_easy_perform on the caller's thread.
    CURLcode Perform(CURL* easy);

    // Whether a transfer should wait for a connection under way to say whether it multiplexes.
    // Schannel tells that (by ALPN) from Windows 8.1 on; below, only the first answer's end would,
    // and waiting for it would hold the others back.
    bool WaitForMultiplexing() const { return alpn_; }

    // Whether an answer has come over a connection that multiplexes (HTTP/2): from then on the
    // callers may keep many more transfers under way than there are connections.
    bool Multiplexes() const { return multiplexes_.load(); }

    // Body bytes the transfers have received in all, as they count them (on the driver's thread).
    void CountReceived(uint64_t bytes) { received_.fetch_add(bytes); }
    uint64_t Received() const { return received_.load(); }

private:
    struct Running {
        CURL* easy;
        CURLcode result = CURLE_OK;
        bool done = false;
    };
    void Drive();
    void Finish(Running* transfer, CURLcode result);

    UniqueCurlMulti multi_;
    bool alpn_ = false;
    std::atomic<bool> multiplexes_{false};
    std::atomic<uint64_t> received_{0};
    std::mutex lock_;
    std::condition_variable finished_;
    std::vector<Running*> arriving_;  // under lock_, added by the driver
    bool ending_ = false;
    std::thread driver_;
};

}  // namespace qor
