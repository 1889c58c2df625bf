// The update log (log\qorupdate.log, always on) and the module log (log\<exe name>.log, on when
// qorver.dat says so). printf-style, callable from any thread; logging never fails the caller.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <memory>
#include <string>

#include "platform/CriticalSection.h"

namespace qor {

class LogWriter {
public:
    // `folder` (optional) is made with the first entry, so a program that logs nothing leaves none.
    LogWriter(std::string path, int enabled, std::string folder = std::string());
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    int Write(const wchar_t* format, va_list args);
    int Enabled() const { return enabled_; }
    const std::string& Path() const { return path_; }

    // Moves a log of 256 KiB or more aside to path + "0", replacing an older backup.
    static void Rotate(const std::string& path);

private:
    const int enabled_;
    const std::string path_;             // ANSI code page
    std::string folder_;                 // under lock_; emptied once made
    std::unique_ptr<wchar_t[]> buffer_;  // under lock_
    CriticalSectionLock lock_;
};

// The two process-wide logs, set up by static initialisation before the entry point runs.
LogWriter& UpdateLog();
LogWriter& ModuleLog();

}  // namespace qor

int WriteUpdateLog(const wchar_t* format, ...);
int WriteModuleLog(const wchar_t* format, ...);
