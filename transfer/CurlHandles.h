// Owning wrappers for what libcurl hands out, in the style of UniqueHandle.h.
#pragma once
#include <curl/curl.h>

#include "platform/UniqueHandle.h"

namespace qor {

struct CurlEasyTraits {
    using Type = CURL*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::curl_easy_cleanup(h); }
};
struct CurlMultiTraits {
    using Type = CURLM*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::curl_multi_cleanup(h); }
};
// Own only the head: freeing starts at the node given. libcurl does not copy a header list, so it
// must outlive the transfer.
struct CurlListTraits {
    using Type = curl_slist*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type list) noexcept { ::curl_slist_free_all(list); }
};
struct CurlUrlTraits {
    using Type = CURLU*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::curl_url_cleanup(h); }
};
// Such text must go back through curl_free, since libcurl may allocate from another heap.
struct CurlTextTraits {  // text that libcurl allocated
    using Type = char*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type text) noexcept { ::curl_free(text); }
};

using UniqueCurl = UniqueHandle<CurlEasyTraits>;
using UniqueCurlMulti = UniqueHandle<CurlMultiTraits>;
using UniqueCurlList = UniqueHandle<CurlListTraits>;
using UniqueCurlUrl = UniqueHandle<CurlUrlTraits>;
using UniqueCurlText = UniqueHandle<CurlTextTraits>;

}  // namespace qor
