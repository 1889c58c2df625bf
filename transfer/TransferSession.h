// One libcurl handle for the transfers of one job. Between two transfers it is reset, so every
// transfer starts from libcurl's defaults and sets all its own options, headers and callbacks
// again; what stays is what the library keeps beside the options: kept connections (HTTP
// keep-alive), the DNS cache and TLS sessions. A job of a few thousand small files then costs one
// connection instead of one per file.
#pragma once
#include <curl/curl.h>

#include "transfer/CurlHandles.h"

namespace qor {

class MultiplexedTransfers;

class TransferSession {
public:
    TransferSession() = default;
    ~TransferSession() = default;  // closes the kept connections
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // The session's handle with every option back at libcurl's defaults, made on first use; null
    // when libcurl could not make one. Owned by the session; one transfer at a time, on one thread.
    CURL* Take();
    // Lets the handle go, with its kept connections, after a transfer that libcurl ended with an
    // error: libcurl 7.88 leaves a handle whose redirect it refused unable to run another transfer
    // (the next one ends with 43 at once), and a fresh handle costs only a new connection.
    void Discard();

    // While set, the session's transfers run through `shared` over HTTP/2 where an https server
    // offers it, sharing its connections with the other sessions there; null: on their own.
    void Multiplex(MultiplexedTransfers* shared) { shared_ = shared; }
    MultiplexedTransfers* Multiplexed() const { return shared_; }

private:
    UniqueCurl handle_;
    MultiplexedTransfers* shared_ = nullptr;
};

}  // namespace qor
