#include "foundation/log/LogWriter.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

#include "foundation/log/LogHold.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"

namespace qor {
namespace {

const DWORD kRotateSize = 0x40000;                    // 256 KiB
const size_t kBufferUnits = 51200 / sizeof(wchar_t);  // 50 KiB, allocated on first use

// The file functions' narrow form of a path.
std::string FileApiText(const std::wstring& path) { return ToCodePage(CP_ACP, path.data(), path.size()); }

// The program's path in the ANSI code page, split into its folder (with the final backslash;
// empty when the path has none) and its file name. False when the path cannot be read or takes
// MAX_PATH bytes or more in that code page. The split is made on the UTF-16 path, where a trail
// byte of a double-byte character (0x5C is one in code page 936) cannot pass for a separator.
bool SplitProgramPath(std::string* folder, std::string* name) {
    const std::wstring path = GetProgramPath();
    if (path.empty() || FileApiText(path).size() >= MAX_PATH) return false;
    const std::wstring programFolder = FolderOfPath(path);
    *folder = FileApiText(programFolder);
    *name = FileApiText(path.substr(programFolder.size()));
    return true;
}

// "<folder>log\<file>"; the program's own path + ".log" when it has no folder.
std::string LogFilePath(const std::string& folder, const std::string& name, const std::string& file) {
    if (folder.empty()) return name + ".log";
    return folder + "log\\" + file;
}

LogWriter* MakeUpdateLog() {
    std::string folder, name;
    std::string path = ".\\qorupdate.log";
    if (SplitProgramPath(&folder, &name)) path = LogFilePath(folder, name, "qorupdate.log");
    LogWriter::Rotate(path);
    return new LogWriter(path, 1, folder.empty() ? folder : folder + "log");
}

LogWriter* MakeModuleLog() {
    std::string folder, name;
    std::string path = ".\\unknown_module.log";
    int enabled = 0;
    if (SplitProgramPath(&folder, &name)) {
        std::string base = name;
        size_t dot = base.rfind('.');
        if (dot != std::string::npos) base.erase(dot);
        if (!folder.empty())
            enabled =
                static_cast<int>(::GetPrivateProfileIntA("qor", "log", 0, (folder + "qorver.dat").c_str()));
        path = LogFilePath(folder, name, base + ".log");
    }
    LogWriter::Rotate(path);
    return new LogWriter(path, enabled, folder.empty() ? folder : folder + "log");
}

// Converts `units` UTF-16 units (line end and terminator included) to the thread's ANSI code page
// and appends them to the file after a time stamp, "%" as "_" and every line feed as CR LF.
void AppendEntry(const std::string& path, const wchar_t* text, size_t units) {
    bool converted = false;
    const std::string narrow = ToCodePage(CP_THREAD_ACP, text, units, &converted);
    if (!converted) return;

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    std::string out;
    out.reserve(narrow.size() + 32);
    out += stamp;
    for (const char* p = narrow.data(); *p; ++p) {
        if (*p == '%')
            out += '_';
        else if (*p == '\n')
            out += "\r\n";
        else
            out += *p;
    }
    if (LogHold* hold = ThreadLogHold()) {
        hold->Add(path, std::move(out));
        return;
    }
    AppendToLogFile(path, out);
}

}  // namespace

LogWriter::LogWriter(std::string path, int enabled, std::string folder)
    : enabled_(enabled), path_(std::move(path)), folder_(std::move(folder)) {}

LogWriter::~LogWriter() = default;

void LogWriter::Rotate(const std::string& path) {
    LARGE_INTEGER size = {};
    {
        UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        if (!::GetFileSizeEx(file.Get(), &size)) size.QuadPart = 0;
    }  // closed before the move
    if (size.QuadPart < kRotateSize) return;
    std::string backup = path + "0";
    ::SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(backup.c_str());
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::MoveFileA(path.c_str(), backup.c_str());
}

int LogWriter::Write(const wchar_t* format, va_list args) {
    if (!enabled_ || !format) return 0;
    ScopedLock guard(lock_);
    if (!buffer_) {
        // Zeroed, so a format that fails part-way can never expose bytes that were never written.
        buffer_.reset(new (std::nothrow) wchar_t[kBufferUnits]());
        if (!buffer_) return 0;
    }
    // Room for the text, the entry's line feed and the terminator: a longer text is cut.
    const size_t length = static_cast<size_t>(FormatTextIntoV(buffer_.get(), kBufferUnits - 1, format, args));
    // A NUL formatted into the text (%c with 0) ends it, so the entry still ends in its line end.
    const size_t text = ::wcsnlen(buffer_.get(), length);
    buffer_[text] = L'\n';
    buffer_[text + 1] = L'\0';

    if (!folder_.empty()) {
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        folder_.clear();
    }
    // Out of memory for the narrow copies drops the entry; logging never raises to its caller.
    try {
        AppendEntry(path_, buffer_.get(), text + 2);
    } catch (const std::bad_alloc&) {
    }
    return static_cast<int>(length);
}

// Constructed on first use, and forced at static-initialisation time below, so both logs are
// configured (and rotated) before the entry point runs. Never destroyed: other static objects
// may still log while the process ends.
LogWriter& UpdateLog() {
    static LogWriter* log = MakeUpdateLog();
    return *log;
}
LogWriter& ModuleLog() {
    static LogWriter* log = MakeModuleLog();
    return *log;
}

namespace {
struct LogStartup {
    LogStartup() {
        UpdateLog();
        ModuleLog();
    }
} g_logStartup;
}  // namespace

}  // namespace qor

int WriteUpdateLog(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = qor::UpdateLog().Write(format, args);
    va_end(args);
    return n;
}

int WriteModuleLog(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = qor::ModuleLog().Write(format, args);
    va_end(args);
    return n;
}
