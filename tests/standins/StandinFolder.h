// Test side of the stand-ins: a fresh folder holding copies of them with a fixture of the test's
// own, the calls they recorded there, and the stand-in host process with its report window.
// Header-only, for the tests of any folder.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "platform/TextConvert.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

inline std::wstring StandinBuildFolder() { return BuildPath(L"tests\\standins\\"); }

// The stand-ins' fixture and record files are UTF-8.
inline bool WriteUtf8File(const std::wstring& path, const std::wstring& text, bool bom) {
    return WriteFileBytes(path, (bom ? "\xEF\xBB\xBF" : "") + qor::ToUtf8(text));
}

// Lines of a UTF-8 file; empty when it does not exist.
inline std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path) {
    const std::wstring text = qor::FromUtf8(ReadFileBytes(path));
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A temporary folder with copies of the stand-in components (any of "qorcore.dll", "qor.dll")
// and their fixture; removed again at the end of the test.
class StandinFolder {
public:
    explicit StandinFolder(const std::vector<std::wstring>& components = {L"qorcore.dll", L"qor.dll"}) {
        for (const auto& name : components) Copy(StandinBuildFolder() + name, name);
    }

    // With the trailing backslash, as the loaders take it.
    const std::wstring& Path() const { return dir_.Path(); }

    bool Copy(const std::wstring& from, const std::wstring& name) {
        return ::CopyFileW(from.c_str(), (dir_ / name).c_str(), FALSE) != FALSE;
    }
    // The fixture text, INI form (see tests/standins/README.md).
    bool SetFixture(const std::wstring& ini) const {
        return WriteUtf8File(dir_ / L"qorstandin.ini", ini, true);
    }
    std::vector<std::wstring> Calls() const { return ReadUtf8Lines(dir_ / L"qorstandin.log"); }
    // Recorded calls that start with `prefix`.
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& line : Calls())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
    void ClearCalls() const { ::DeleteFileW((dir_ / L"qorstandin.log").c_str()); }

private:
    ScratchFolder dir_{L"qorstandin"};
};

// The stand-in host process (qorhost_standin.exe) for one instance number: its report window
// answers reports with `reply` and collects them in a file. Asked to close at the end of the test.
class HostWindow {
public:
    explicit HostWindow(int instance, const std::wstring& reply = L"")
        : record_(records_ / L"reports.txt"),
          process_(StandinBuildFolder() + L"qorhost_standin.exe",
                   std::to_wstring(instance) + L" \"" + record_ + L"\" \"" + reply + L"\" 120000") {
        if (!process_.Started()) return;
        ::WaitForInputIdle(process_.Handle(), 10000);
        const std::wstring windowClass =
            std::to_wstring(instance) + L"\\{6061D8CD-432E-49ae-B85B-A7AF956E374D}";
        const std::wstring title = std::to_wstring(instance) + L"\\{61A9EBE0-223E-4e46-94D6-CF86EAF25903}";
        for (int i = 0; i < 200 && !window_; ++i) {
            window_ = ::FindWindowW(windowClass.c_str(), title.c_str());
            if (!window_) ::Sleep(50);
        }
    }
    ~HostWindow() {
        if (window_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
        process_.Wait(10000);  // ended by force when it does not close
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Whether its window could be found under the instance's names.
    bool Ready() const { return window_ != nullptr; }
    // One "name<TAB>text" line per report received.
    std::vector<std::wstring> Reports() const { return ReadUtf8Lines(record_); }

private:
    ScratchFolder records_{L"qorhost"};
    std::wstring record_;
    ChildProcess process_;
    HWND window_ = nullptr;
};

}  // namespace qortest
