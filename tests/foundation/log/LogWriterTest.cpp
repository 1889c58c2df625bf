/*
 * Tests LogWriter by the bytes it leaves on disk, with fresh folders for the files. An entry goes
 * from the Log helper through LogWriter::Write into the file, is read back, has its time stamp
 * checked and removed by WithoutStamp, and the remainder is compared exactly. The number Write
 * returns is checked on its own, because it counts formatted characters and not bytes written.
 * Rotation is a static step on a path, to be done before the writer that is to start the new file
 * makes its first entry.
 */
#include "foundation/log/LogWriter.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "platform/TextConvert.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"

namespace qortest {

namespace {

using qor::LogWriter;

// Write takes a va_list, so this wrapper turns an ordinary argument list into one and passes the
// result through. The result is held in n because va_end has to run before the function returns.
int Log(LogWriter& log, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = log.Write(format, args);
    va_end(args);
    return n;
}

// Only the shape of the stamp is checked, anchored at the start of the entry. Its time is not
// compared with the clock.
const std::regex kStamp("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ");
const size_t kStampLength = 20;  // "2011-06-30 08:05:09 "

// The entry's text after its time stamp; fails the test when the stamp is not there.
std::string WithoutStamp(const std::string& entry) {
    EXPECT_TRUE(std::regex_search(entry, kStamp)) << entry.substr(0, 40);
    // An entry shorter than a stamp gives an empty string, since substr throws when its start lies
    // past the end.
    return entry.size() < kStampLength ? std::string() : entry.substr(kStampLength);
}

// Code page 936 bytes of 当前升级频道：
const char kChannelGbk[] = "\xb5\xb1\xc7\xb0\xc9\xfd\xbc\xb6\xc6\xb5\xb5\xc0\xa3\xba";

// The replacements happen after formatting, so a percent sign that came in through an argument is
// changed too. The length is that of the text before them: a.dll padded to 12, Downloaded with 10
// and the line feed make 23, although the file gets \r\n for the line feed and another \r\n to end
// the entry. The Chinese row counts 7 + 3 = 10 characters for 17 bytes of text and needs 936 as
// the ANSI code page.
TEST(LogWriterEntry, IsStampThenAnsiTextWithPercentAsUnderscoreAndCrLfLineEnds) {
    struct Case {
        const char* what;
        std::function<int(LogWriter&)> write;
        std::string text;  // on disk after the stamp
        int length;        // formatted length in characters
    };
    const Case cases[] = {
        {"plain", [](LogWriter& l) { return Log(l, L"plain"); }, "plain\r\n", 5},
        {"wide %s argument in the ANSI code page",
         [](LogWriter& l) { return Log(l, L"当前升级频道：%s", L"abc"); },
         std::string(kChannelGbk) + "abc\r\n", 10},
        {"percent in an argument", [](LogWriter& l) { return Log(l, L"get %s", L"http://h/a%20b%2Fc"); },
         "get http://h/a_20b_2Fc\r\n", 22},
        {"escaped percent in the format", [](LogWriter& l) { return Log(l, L"%d%%", 50); }, "50_\r\n", 3},
        {"trailing line feed leaves an empty line",
         [](LogWriter& l) { return Log(l, L"%-12sDownloaded\n", L"a.dll"); },
         "a.dll       Downloaded\r\n\r\n", 23},
        {"inner line feed", [](LogWriter& l) { return Log(l, L"a\nb"); }, "a\r\nb\r\n", 3},
        {"empty message", [](LogWriter& l) { return Log(l, L""); }, "\r\n", 0},
        {"NUL formatted into the text ends it", [](LogWriter& l) { return Log(l, L"a%cb", 0); }, "a\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        // The writer takes its path in the ANSI code page, and the second argument turns it on. A
        // new folder per case means the file holds just this one entry.
        LogWriter log(qor::ToAnsi(dir / L"t.log"), 1);
        EXPECT_EQ(c.length, c.write(log));
        EXPECT_EQ(c.text, WithoutStamp(ReadFileBytes(dir / L"t.log")));
    }
}

TEST(LogWriterEntry, EntriesAppendToTheExistingFile) {
    ScratchFolder dir;
    WriteFileBytes(dir / L"t.log", "old\r\n");
    LogWriter log(qor::ToAnsi(dir / L"t.log"), 1);
    Log(log, L"one");
    Log(log, L"two");
    // The writer still exists at this point, so an entry must have reached the file by the time
    // Write returns.
    std::string bytes = ReadFileBytes(dir / L"t.log");
    // The 5 old bytes and two entries of 20 + 5 make 55, so the entries start at bytes 5 and 30.
    ASSERT_EQ(5u + 2 * (kStampLength + 5), bytes.size());
    EXPECT_EQ("old\r\n", bytes.substr(0, 5));
    EXPECT_EQ("one\r\n", WithoutStamp(bytes.substr(5, kStampLength + 5)));
    EXPECT_EQ("two\r\n", WithoutStamp(bytes.substr(5 + kStampLength + 5)));
}

TEST(LogWriterEntry, NothingIsWrittenWhenOffOrWithoutFormatAndAMissingFolderDropsTheEntry) {
    ScratchFolder dir;
    LogWriter off(qor::ToAnsi(dir / L"off.log"), 0);
    EXPECT_EQ(0, Log(off, L"x"));
    EXPECT_FALSE(FileExists(dir / L"off.log"));

    LogWriter on(qor::ToAnsi(dir / L"on.log"), 1);
    // A missing format counts as nothing to log: the result is 0 and no file is created, even
    // though the writer is on.
    EXPECT_EQ(0, Log(on, nullptr));
    EXPECT_FALSE(FileExists(dir / L"on.log"));

    // The caller never learns of the dropped entry: the result is still the formatted length.
    LogWriter lost(qor::ToAnsi(dir / L"missing\\lost.log"), 1);
    EXPECT_EQ(4, Log(lost, L"lost"));
    EXPECT_FALSE(FileExists(dir / L"missing"));
}

TEST(LogWriterEntry, MessageLongerThanTheBufferIsCutToItsLastUnit) {
    // That is 25598 units, so the lengths tried are 25597, 25598, 25599 and 40000: just below the
    // limit, on it, just above it and far beyond.
    const int kMaxText = 51200 / 2 - 2;  // units of formatted text the buffer holds
    for (int length : {kMaxText - 1, kMaxText, kMaxText + 1, 40000}) {
        SCOPED_TRACE(length);
        ScratchFolder dir;
        LogWriter log(qor::ToAnsi(dir / L"t.log"), 1);
        std::wstring message(static_cast<size_t>(length), L'x');
        // The different last letter shows where the cut falls. It survives at 25598 units, while
        // at 25599 the kept text consists of x alone.
        message.back() = L'y';
        const int kept = length < kMaxText ? length : kMaxText;
        // For a message that was cut, the result is the length kept and not the length asked for.
        EXPECT_EQ(kept, Log(log, L"%s", message.c_str()));
        // A short entry afterwards shows the buffer was left sound for the next caller.
        EXPECT_EQ(5, Log(log, L"after"));
        std::string bytes = ReadFileBytes(dir / L"t.log");
        std::string expected = std::string(message.begin(), message.begin() + kept) + "\r\n";
        ASSERT_EQ(kStampLength + expected.size() + kStampLength + 7, bytes.size());
        EXPECT_EQ(expected, WithoutStamp(bytes.substr(0, kStampLength + expected.size())));
        EXPECT_EQ("after\r\n", WithoutStamp(bytes.substr(kStampLength + expected.size())));
    }
}

TEST(LogWriterEntry, TwoThreadsWritingAtOnceLeaveWholeEntries) {
    ScratchFolder dir;
    LogWriter log(qor::ToAnsi(dir / L"t.log"), 1);
    // Different lengths and letters: a mixed or torn entry shows as a line of the wrong form.
    const std::wstring a(3000, L'a'), b(5000, L'b');
    const int kEach = 150;
    auto writer = [&log](const std::wstring* text) {
        for (int i = 0; i < kEach; ++i) Log(log, L"%s", text->c_str());
    };
    // Both threads use the same writer and borrow the two strings, so they are joined before the
    // file is read and before any of these go out of scope.
    std::thread t1(writer, &a), t2(writer, &b);
    t1.join();
    t2.join();

    std::string bytes = ReadFileBytes(dir / L"t.log");
    int as = 0, bs = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        // The messages contain no line ends, so each \r\n closes one entry and the next starts two
        // bytes later. Reaching 150 of each kind also proves that no entry was lost.
        size_t end = bytes.find("\r\n", at);
        ASSERT_NE(std::string::npos, end);
        std::string text = WithoutStamp(bytes.substr(at, end - at));
        if (text == std::string(3000, 'a'))
            ++as;
        else if (text == std::string(5000, 'b'))
            ++bs;
        else
            FAIL() << "mixed entry at byte " << at;
        at = end + 2;
    }
    EXPECT_EQ(kEach, as);
    EXPECT_EQ(kEach, bs);
}

// The limit is inclusive: 262143 bytes stay in place and 262144 are moved. A read-only backup must
// not stop the move, although Windows refuses to overwrite or delete such a file until the
// attribute is cleared.
TEST(LogWriterRotation, MovesALogOf256KiBOrMoreAsideReplacingTheOldBackup) {
    struct Case {
        size_t size;
        bool readOnlyBackup;  // an older backup, read-only, already there
        bool moved;
    };
    const Case cases[] = {
        {262143, false, false}, {262143, true, false}, {262144, false, true},
        {262144, true, true},   {300000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.readOnlyBackup ? " with read-only backup" : ""));
        ScratchFolder dir;
        const std::wstring path = dir / L"q.log", backup = dir / L"q.log0";
        const std::string content(c.size, 'L');
        ASSERT_TRUE(WriteFileBytes(path, content));
        if (c.readOnlyBackup) {
            ASSERT_TRUE(WriteFileBytes(backup, "older"));
            ::SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        LogWriter::Rotate(qor::ToAnsi(path));
        if (c.moved) {
            EXPECT_FALSE(FileExists(path));
            EXPECT_EQ(content, ReadFileBytes(backup));
            // The next entry starts a new file.
            LogWriter log(qor::ToAnsi(path), 1);
            Log(log, L"fresh");
            EXPECT_EQ("fresh\r\n", WithoutStamp(ReadFileBytes(path)));
        } else {
            EXPECT_EQ(content.size(), ReadFileBytes(path).size());
            // Below the limit the older backup keeps its content. Where there was none, the read
            // of the missing file is expected to give an empty string.
            EXPECT_EQ(c.readOnlyBackup ? "older" : "", ReadFileBytes(backup));
        }
    }
}

TEST(LogWriterRotation, MissingLogLeavesNothingBehind) {
    ScratchFolder dir;
    LogWriter::Rotate(qor::ToAnsi(dir / L"q.log"));
    EXPECT_FALSE(FileExists(dir / L"q.log"));
    EXPECT_FALSE(FileExists(dir / L"q.log0"));
}

}  // namespace

}  // namespace qortest
