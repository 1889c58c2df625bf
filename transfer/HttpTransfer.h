// One synchronous HTTP GET into a download target.
#pragma once
#include <cstdint>
#include <string>

#include "transfer/CurlOptions.h"
#include "transfer/QorWebFile.h"
#include "transfer/ResponseValidators.h"

namespace qor {

class TransferSession;

// Largest block libcurl hands to the target at once. Its default of 16 KiB costs a callback and a
// write per 16 KiB; large installer packages arrive several times faster in blocks of this size.
constexpr long kReceiveBufferBytes = 256 * 1024;

// What a transfer may use beyond its address and target. Every transfer sets all its options, so
// nothing of one transfer's options, headers or results reaches the next, session or not.
struct TransferOptions {
    // The job's handle, whose kept connection the transfer may reuse; null: a handle of its own.
    TransferSession* session = nullptr;
    // Sent as If-None-Match / If-Modified-Since when set (unsafe values are not sent); a server
    // whose copy still matches answers 304, which is the result like any status other than 200.
    const ResponseValidators* conditions = nullptr;
    // Receives the final answer's validators and date (not a redirect's).
    ResponseValidators* validators = nullptr;
    // The most body bytes a 200 may carry; 0: no bound. A Content-Length past it is refused before
    // the body, and a body is cut the moment it would pass it; either ends with 63. Any other
    // status may carry an error page of up to kMaxErrorPageBytes.
    uint64_t maxBodyBytes = 0;
    // With a count: the target already holds that many bytes of the body, and the rest is asked for
    // (Range, and If-Range with `ifRange`, a strong ETag or a Last-Modified). The target is then
    // opened only when the answer starts over: a 200 opens it before its first byte, and the
    // transfer ends with 0 as for a whole body. A 206 whose Content-Range starts at the count
    // continues the target (maxBodyBytes bounds the whole body, the kept bytes included) and ends
    // with 0; any other 206 reaches the target with no byte and ends with 206. Other answers'
    // bodies never reach the target.
    uint64_t resumeFrom = 0;
    std::string ifRange;
};

// The result of a transfer whose body went past its bound (libcurl's "file size exceeded").
constexpr int kBodyTooLargeResult = 63;

// What an answer other than 200 may carry (an error page, a redirect's note) when a bound is set.
constexpr uint64_t kMaxErrorPageBytes = 1024 * 1024;

// Every transfer's deadline, counted from the moment its request goes out (connection, TLS and
// certificate check have bounds of their own): after kGraceSeconds the body must have come at an
// average of at least kMinimumBytesPerSecond, so a body of at most maxBodyBytes ends by
// kGraceSeconds + maxBodyBytes / kMinimumBytesPerSecond. A line far slower than a dial-up modem
// still passes; a server trickling a few bytes a second is cut at the end of the grace. 28 then.
// Transfers that share an HTTP/2 connection count what the connection received meanwhile.
// Tests shorten the grace.
constexpr unsigned kGraceSeconds = 10;
constexpr unsigned kMinimumBytesPerSecond = 2 * 1024;
void SetGraceSecondsForTesting(unsigned seconds);

// Fetches url (handed to libcurl unchanged) into target, or discards the body when target is
// null. Result: 0 when the final status was 200; 1..99 a libcurl code (1 an https address
// redirected to plain HTTP, 2 no handle, 7 no connection, 23 target refused data, 28 timed out or
// stalled, 42 cancelled through progress, 60 an https server whose certificate did not verify: it
// got no request, the target no byte, and the update log has the reason; 63 a body past its
// bound, 28 also a body slower than the deadline allows: both logged with the bound); 100 and above the final
// HTTP status otherwise. target->Open() is called before the transfer
// starts (not when an option was refused) and target->Close() once at the end on every path.
int HttpTransfer(const char* url, IQorWebFile* target);
int HttpTransfer(const char* url, IQorWebFile* target, CurlOptionSink& sink);
int HttpTransfer(const char* url, IQorWebFile* target, const TransferOptions& options,
                 CurlOptionSink& sink = DefaultCurlOptions());

// A transfer that moves less than 1 byte a second for this long ends with 28. Tests shorten it.
constexpr long kStallSeconds = 60;
void SetStallSecondsForTesting(long seconds);

}  // namespace qor
