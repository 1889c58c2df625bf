// A throw-away program folder: a fresh scratch folder holding a copy of one program and whatever
// a test places beside it, the program run from there, and what the runs left read back.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchFolder.h"

namespace qortest {

class ProgramFolder {
public:
    // `program` copied in as `name` (its own name when empty); `label` starts the folder's name.
    ProgramFolder(const std::wstring& program, const std::wstring& label,
                  const std::wstring& name = std::wstring())
        : dir_(label),
          program_(dir_ / (name.empty() ? program.substr(program.find_last_of(L'\\') + 1) : name)) {
        ready_ = !program.empty() && ::CopyFileW(program.c_str(), program_.c_str(), FALSE) != FALSE;
    }

    // Whether the program and everything added were copied.
    bool Ready() const { return ready_; }
    // The folder with its trailing backslash, and a path inside it.
    const std::wstring& Path() const { return dir_.Path(); }
    std::wstring operator/(const std::wstring& name) const { return dir_ / name; }

    // Copies `from` in as `name`; false (and Ready() false from then on) when that fails.
    bool Add(const std::wstring& from, const std::wstring& name) {
        ready_ = ::CopyFileW(from.c_str(), (dir_ / name).c_str(), FALSE) && ready_;
        return ready_;
    }
    bool PlaceFile(const std::wstring& name, const std::string& content) const {
        return WriteFileBytes(dir_ / name, content);
    }
    // A file's bytes; `missing` when there is no such file.
    std::string FileText(const std::wstring& name, const std::string& missing = std::string()) const {
        return Has(name) ? ReadFileBytes(dir_ / name) : missing;
    }
    bool Has(const std::wstring& name) const { return FileExists(dir_ / name); }
    // Names in the folder that match a pattern ("log\\*.dmp").
    std::vector<std::wstring> List(const std::wstring& pattern) const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        qor::UniqueFind find(::FindFirstFileW((dir_ / pattern).c_str(), &found));
        if (!find) return names;
        do {
            names.push_back(found.cFileName);
        } while (::FindNextFileW(find.Get(), &found));
        return names;
    }

    // Runs the program from its folder: its exit code, or kRunFailed when it did not start or did
    // not end within `timeoutMs` (it is then ended).
    DWORD Run(const std::wstring& args, DWORD timeoutMs = 60000) const {
        return RunProgram(program_, args, timeoutMs);
    }

    // The update log the program wrote, read from its ANSI code page.
    std::wstring UpdateLog() const {
        const std::string bytes = FileText(L"log\\qorupdate.log");
        return qor::FromCodePage(CP_ACP, bytes.data(), bytes.size());
    }
    // The update log's messages, time stamps cut off, in order.
    std::vector<std::wstring> LogMessages() const {
        const std::string bytes = FileText(L"log\\qorupdate.log");
        std::vector<std::wstring> out;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            start = end + 2;
            if (line.size() < 20)
                out.push_back(L"(short line)");
            else
                out.push_back(qor::FromCodePage(CP_ACP, line.data() + 20, line.size() - 20));
        }
        return out;
    }

private:
    ScratchFolder dir_;
    std::wstring program_;
    bool ready_ = false;
};

}  // namespace qortest
