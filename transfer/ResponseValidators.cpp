/*
 * The code collects ETag, Last-Modified and Date from header lines passed in one at a time, and
 * judges whether they can reveal a later change of the body. A status line clears everything, so
 * the fields describe the latest answer. refused_ holds one bit per field and keeps a rejected
 * field empty until the next Clear.
 */
#include "transfer/ResponseValidators.h"

#include <curl/curl.h>

#include <cstring>

#include "platform/AsciiFold.h"

namespace qor {
namespace {

// Separate bits, so that refused_ can hold any combination.
enum Field : unsigned { kETag = 1, kLastModified = 2, kDate = 4 };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool IsSafeValidatorValue(const std::string& value) {
    if (value.empty() || value.size() > kMaxValidatorLength) return false;
    for (unsigned char c : value)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

void ResponseValidators::Clear() {
    etag.clear();
    lastModified.clear();
    date.clear();
    refused_ = 0;
}

void ResponseValidators::TakeHeaderLine(const char* line, size_t length) {
    if (!line) return;
    if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
        Clear();
        return;
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (!colon) return;
    const std::string name(line, colon);
    unsigned field;
    std::string* slot;
    if (AsciiFoldEqual(name, std::string("ETag"))) {
        field = kETag, slot = &etag;
    } else if (AsciiFoldEqual(name, std::string("Last-Modified"))) {
        field = kLastModified, slot = &lastModified;
    } else if (AsciiFoldEqual(name, std::string("Date"))) {
        field = kDate, slot = &date;
    } else {
        return;
    }
    // Without this test a third ETag line would refill the field that two conflicting ones had
    // emptied.
    if (refused_ & field) return;
    const char* begin = colon + 1;
    const char* end = line + length;
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    const std::string value(begin, end);
    // An empty value is refused too, while an identical repeat is accepted.
    if (!IsSafeValidatorValue(value) || (!slot->empty() && *slot != value)) {
        slot->clear();
        refused_ |= field;
        return;
    }
    *slot = value;
}

bool ResponseValidators::TellLaterChanges() const {
    if (Empty()) return false;
    if (lastModified.empty()) return true;
    if (date.empty()) return false;
    const time_t modified = ::curl_getdate(lastModified.c_str(), nullptr);
    const time_t sent = ::curl_getdate(date.c_str(), nullptr);
    // curl_getdate gives -1 for a date it cannot parse. With Last-Modified at 12:00:00, a Date of
    // 12:00:00 fails and 12:00:01 passes.
    return modified != -1 && sent != -1 && sent >= modified + 1;
}

}  // namespace qor
