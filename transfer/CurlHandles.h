// Owning wrappers for libcurl's easy handle and header list, in the style of UniqueHandle.h.
#pragma once
#include <curl/curl.h>

#include "platform/UniqueHandle.h"

namespace qor {

struct CurlEasyTraits {
    using Type = CURL*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::curl_easy_cleanup(h); }
};
struct CurlListTraits {
    using Type = curl_slist*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type list) noexcept { ::curl_slist_free_all(list); }
};

using UniqueCurl = UniqueHandle<CurlEasyTraits>;
using UniqueCurlList = UniqueHandle<CurlListTraits>;

}  // namespace qor
