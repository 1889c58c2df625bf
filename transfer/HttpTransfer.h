// One synchronous HTTP GET into a download target.
#pragma once
#include "transfer/CurlOptions.h"
#include "transfer/QorWebFile.h"

namespace qor {

// Fetches url (handed to libcurl unchanged) into target, or discards the body when target is
// null. Result: 0 when the final status was 200; 1..99 a libcurl code (1 an https address
// redirected to plain HTTP, 2 no handle, 7 no connection, 23 target refused data, 28 timed out or
// stalled, 42 cancelled through progress, 60 an https server whose certificate did not verify: it
// got no request, the target no byte, and the update log has the reason); 100 and above the final
// HTTP status otherwise. target->Open() is called before the transfer
// starts (not when an option was refused) and target->Close() once at the end on every path.
int HttpTransfer(const char* url, IQorWebFile* target);
int HttpTransfer(const char* url, IQorWebFile* target, CurlOptionSink& sink);

// A transfer that moves less than 1 byte a second for this long ends with 28. Tests shorten it.
constexpr long kStallSeconds = 60;
void SetStallSecondsForTesting(long seconds);

}  // namespace qor
