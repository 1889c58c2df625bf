// The validators taken from an answer's header lines: only the final answer's, only values that
// can be sent back safely, and only when they must change with the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/ResponseValidators.h"

namespace qortest {

namespace {

// Feeds one object line by line, in order and with the line ends included, because what a line
// does depends on those before it: a new status line drops the values gathered so far.
qor::ResponseValidators Take(const std::vector<std::string>& lines) {
    qor::ResponseValidators validators;
    for (const std::string& line : lines) validators.TakeHeaderLine(line.data(), line.size());
    return validators;
}

}  // namespace

// An empty expected text means that the value was not taken. The length limit is 512 characters:
// exactly 512 are kept, while 600 plus two quotes are dropped whole, not shortened. Repeating the
// same value is harmless, but two different ones spoil the field for the rest of that answer, so
// a, b, a ends empty instead of returning to a.
TEST(ResponseValidators, OnlyTheFinalAnswersSafeValuesAreTaken) {
    // An ordinary further header of the answer, there to show that it leaves the other two values
    // alone; the date itself is not compared here.
    const std::string date = "Date: Tue, 24 Dec 2024 10:00:05 GMT\r\n";
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        std::string etag, lastModified;
    } cases[] = {
        {"an answer",
         {"HTTP/1.1 200 OK\r\n", "ETag: \"6b2d-9\"\r\n", "Last-Modified: Tue, 24 Dec 2024 10:00:00 GMT\r\n",
          date, "\r\n"},
         "\"6b2d-9\"",
         "Tue, 24 Dec 2024 10:00:00 GMT"},
        {"names in any case, blanks around values",
         {"HTTP/1.1 200 OK\r\n", "etag:\t W/\"x\"  \r\n", "LAST-MODIFIED:Tue, 24 Dec 2024 10:00:00 GMT\n"},
         "W/\"x\"",
         "Tue, 24 Dec 2024 10:00:00 GMT"},
        {"a redirect's values are forgotten",
         {"HTTP/1.1 302 Found\r\n", "ETag: \"redirect\"\r\n", "Location: /b\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n", "Last-Modified: Tue, 24 Dec 2024 10:00:00 GMT\r\n"},
         "",
         "Tue, 24 Dec 2024 10:00:00 GMT"},
        {"a proxy's answer to CONNECT is forgotten",
         {"HTTP/1.1 200 Connection established\r\n", "ETag: \"proxy\"\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
         "",
         ""},
        {"a value with a control character",
         {"HTTP/1.1 200 OK\r\n", "ETag: \"a\x01b\"\r\n", "Last-Modified: x\x7f\r\n"},
         "",
         ""},
        {"a value beyond printable ASCII", {"HTTP/1.1 200 OK\r\n", "ETag: \"\xe4\xb8\xad\"\r\n"}, "", ""},
        {"a value too long", {"HTTP/1.1 200 OK\r\n", "ETag: \"" + std::string(600, 'a') + "\"\r\n"}, "", ""},
        {"the longest value taken",
         {"HTTP/1.1 200 OK\r\n", "ETag: " + std::string(512, 'a') + "\r\n"},
         std::string(512, 'a'),
         ""},
        {"an empty value", {"HTTP/1.1 200 OK\r\n", "ETag:   \r\n"}, "", ""},
        {"the same value twice", {"HTTP/1.1 200 OK\r\n", "ETag: \"a\"\r\n", "ETag: \"a\"\r\n"}, "\"a\"", ""},
        {"two different values, whatever follows",
         {"HTTP/1.1 200 OK\r\n", "ETag: \"a\"\r\n", "ETag: \"b\"\r\n", "ETag: \"a\"\r\n"},
         "",
         ""},
        {"a name that only starts like one",
         {"HTTP/1.1 200 OK\r\n", "ETagged: \"a\"\r\n", "X-ETag: \"b\"\r\n"},
         "",
         ""},
        {"a line without a colon", {"HTTP/1.1 200 OK\r\n", "ETag \"a\"\r\n"}, "", ""},
    };
    for (const Case& c : cases) {
        // Names the row in any failure below, since the comparisons carry no label.
        SCOPED_TRACE(c.label);
        const qor::ResponseValidators v = Take(c.lines);
        EXPECT_EQ(c.etag, v.etag);
        EXPECT_EQ(c.lastModified, v.lastModified);
    }
}

// A static server derives both validators from the file's time in whole seconds: a file changed
// again within the second of the answer would keep them, so they count only when the answer
// came a second or more after the change.
TEST(ResponseValidators, TheyCountOnlyWhenALaterChangeMustChangeThem) {
    // With a modification time present, the answer's date must be at least one second later:
    // 10:00:00 against 10:00:01 counts, equal times do not, and neither does a time 9 seconds
    // after the date. If either text is missing or unreadable the result is false, and an entity
    // tag does not rescue it. A tag with no modification time counts without any date, while a
    // date alone is nothing to send back.
    struct Case {
        const char* label;
        std::string etag, lastModified, date;
        bool count;
    } cases[] = {
        {"changed a minute before the answer", "\"e\"", "Tue, 24 Dec 2024 10:00:00 GMT",
         "Tue, 24 Dec 2024 10:01:00 GMT", true},
        {"changed a second before", "\"e\"", "Tue, 24 Dec 2024 10:00:00 GMT", "Tue, 24 Dec 2024 10:00:01 GMT",
         true},
        {"changed within the second of the answer", "\"e\"", "Tue, 24 Dec 2024 10:00:00 GMT",
         "Tue, 24 Dec 2024 10:00:00 GMT", false},
        {"changed after the answer (clocks apart)", "", "Tue, 24 Dec 2024 10:00:09 GMT",
         "Tue, 24 Dec 2024 10:00:00 GMT", false},
        {"no date", "\"e\"", "Tue, 24 Dec 2024 10:00:00 GMT", "", false},
        {"a date that does not read", "\"e\"", "Tue, 24 Dec 2024 10:00:00 GMT", "soon", false},
        {"a time that does not read", "", "yesterday", "Tue, 24 Dec 2024 10:00:00 GMT", false},
        {"an entity tag alone", "\"e\"", "", "", true},
        {"nothing", "", "", "Tue, 24 Dec 2024 10:00:00 GMT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qor::ResponseValidators v;
        // The fields are filled directly instead of through TakeHeaderLine, so texts such as
        // "soon" reach the time comparison whatever the header parsing would make of them.
        v.etag = c.etag;
        v.lastModified = c.lastModified;
        v.date = c.date;
        EXPECT_EQ(c.count, v.TellLaterChanges());
    }
}

}  // namespace qortest
