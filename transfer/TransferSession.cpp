/*
 * Keeps one libcurl handle, made on first use, reset by later calls, until discarded.
 */
#include "transfer/TransferSession.h"

namespace qor {

CURL* TransferSession::Take() {
    if (handle_)
        ::curl_easy_reset(handle_.Get());
    else
        handle_.Reset(::curl_easy_init());
    return handle_.Get();
}

void TransferSession::Discard() { handle_.Reset(); }

}  // namespace qor
