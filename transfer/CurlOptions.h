// The one place where transfer options reach a libcurl handle. Tests give their own sink to record
// (or refuse) options; the default sink hands them to curl_easy_setopt.
#pragma once
#include <curl/curl.h>

namespace qor {

class CurlOptionSink {
public:
    virtual CURLcode SetLong(CURL* handle, CURLoption option, long value);
    // Strings, lists, data pointers (strings are copied by libcurl).
    virtual CURLcode SetPointer(CURL* handle, CURLoption option, const void* value);
    // Callback options (write and progress functions).
    virtual CURLcode SetFunction(CURL* handle, CURLoption option, void (*function)());

protected:
    ~CurlOptionSink() = default;
};

// The sink that sets options on the real handle.
CurlOptionSink& DefaultCurlOptions();

}  // namespace qor
