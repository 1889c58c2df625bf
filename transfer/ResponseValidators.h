// What an HTTP answer says about the version of its body (ETag, Last-Modified) and when it was
// sent (Date), for a later conditional request. The values come from a server, so they are taken
// only when short and printable: they go back out as request headers.
#pragma once
#include <cstddef>
#include <string>

namespace qor {

// Longest header value kept; a real validator is a few dozen characters.
constexpr size_t kMaxValidatorLength = 512;

// 1 to kMaxValidatorLength characters, each printable ASCII (blank included); nothing else can
// be sent back safely in a header line.
bool IsSafeValidatorValue(const std::string& value);

struct ResponseValidators {
    std::string etag;          // as sent, quotes and any W/ included
    std::string lastModified;  // an HTTP date
    std::string date;          // the server's time of the answer

    bool Empty() const { return etag.empty() && lastModified.empty(); }
    void Clear();

    // Takes one header line as libcurl hands it over (with its CR LF). A status line starts a new
    // answer and forgets what an earlier one (a redirect, a proxy's CONNECT answer) said, so only
    // the final answer's values remain. Names are matched in any case, values trimmed; a value
    // that is not safe, or a name given twice with different values, leaves that field empty for
    // the rest of the answer.
    void TakeHeaderLine(const char* line, size_t length);

    // Whether a change of the body after this answer must change the validators. A server that
    // derives them from the file's time in whole seconds (as static servers do) gives a file
    // changed again within the second of the answer the same ones; so they count only when
    // Last-Modified lies at least one second before Date. Without Last-Modified an ETag counts.
    bool TellLaterChanges() const;

private:
    unsigned refused_ = 0;  // fields refused in the current answer
};

}  // namespace qor
