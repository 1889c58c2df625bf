/*
 * Forwards each option unchanged to curl_easy_setopt and returns its code.
 */
#include "transfer/CurlOptions.h"

namespace qor {
namespace {

// The base's protected destructor rules out a standalone base object, hence this empty subclass.
class RealCurlOptions final : public CurlOptionSink {};

}  // namespace

// curl_easy_setopt is variadic, so the argument must really be a long.
CURLcode CurlOptionSink::SetLong(CURL* handle, CURLoption option, long value) {
    return curl_easy_setopt(handle, option, value);
}

CURLcode CurlOptionSink::SetPointer(CURL* handle, CURLoption option, const void* value) {
    return curl_easy_setopt(handle, option, value);
}

CURLcode CurlOptionSink::SetFunction(CURL* handle, CURLoption option, void (*function)()) {
    return curl_easy_setopt(handle, option, function);
}

CurlOptionSink& DefaultCurlOptions() {
    static RealCurlOptions options;
    return options;
}

}  // namespace qor
