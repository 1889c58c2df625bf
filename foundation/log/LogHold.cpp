#include "foundation/log/LogHold.h"

#include <windows.h>

#include "platform/UniqueHandle.h"

namespace qor {
namespace {
thread_local LogHold* t_hold = nullptr;
}

void LogHold::Add(const std::string& path, std::string entry) {
    entries_.emplace_back(path, std::move(entry));
}

void LogHold::WriteOut() {
    for (const auto& entry : entries_) AppendToLogFile(entry.first, entry.second);
    entries_.clear();
}

ScopedLogHold::ScopedLogHold(LogHold* hold) { t_hold = hold; }
ScopedLogHold::~ScopedLogHold() { t_hold = nullptr; }

LogHold* ThreadLogHold() { return t_hold; }

void AppendToLogFile(const std::string& path, const std::string& entry) {
    // Opened for appending with full sharing: other readers and writers of the file never see
    // half an entry of ours.
    UniqueFile file(::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.Get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
}

}  // namespace qor
