// Log entries held back on one thread and written later, in an order the caller chooses: a worker
// that fetches one of several entries at once holds its lines, and the job thread writes them in
// the order of the index, whatever order the transfers finished in.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qor {

class LogHold {
public:
    LogHold() = default;
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    // Appends the held entries to their files in the order they were made, and forgets them.
    void WriteOut();
    // Forgets the held entries unwritten.
    void Discard() { entries_.clear(); }

    // One finished entry (time stamp and line end included) for the log file at `path`.
    void Add(const std::string& path, std::string entry);

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// While alive, the calling thread's log entries go to `hold`, stamped with the time they were
// made, instead of to their files. One per thread at a time.
class ScopedLogHold {
public:
    explicit ScopedLogHold(LogHold* hold);
    ~ScopedLogHold();
    ScopedLogHold(const ScopedLogHold&) = delete;
    ScopedLogHold& operator=(const ScopedLogHold&) = delete;
};

// The calling thread's hold, or null when its entries go straight to their files.
LogHold* ThreadLogHold();

// Appends one finished entry to the log file at `path` (ANSI code page) in one write.
void AppendToLogFile(const std::string& path, const std::string& entry);

}  // namespace qor
