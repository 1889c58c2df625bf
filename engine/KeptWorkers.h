// What a job's batches of transfers keep for the later ones: the workers' handles, and with them
// their connections, and the connections that https transfers share (one TLS handshake for the
// job over HTTP/2, rather than one per batch).
#pragma once
#include <memory>
#include <vector>

namespace qor {

class MultiplexedTransfers;
class TransferSession;

class KeptWorkers {
public:
    // At most `connections` shared connections to a server.
    explicit KeptWorkers(size_t connections);
    ~KeptWorkers();  // no batch may still use it
    KeptWorkers(const KeptWorkers&) = delete;
    KeptWorkers& operator=(const KeptWorkers&) = delete;

    // The first `count` sessions, made as needed.
    std::vector<TransferSession*> Sessions(size_t count);

    // The shared connections, made at the first call.
    MultiplexedTransfers* Shared();

private:
    size_t connections_;
    std::vector<std::unique_ptr<TransferSession>> sessions_;
    std::unique_ptr<MultiplexedTransfers> shared_;
};

}  // namespace qor
