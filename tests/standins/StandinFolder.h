// Test side of the stand-ins: a fresh folder holding copies of them with a fixture of the test's
// own, and the calls they recorded there. Header-only, for the tests of any folder.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qor::test {

// A path of the build tree as the Windows side sees it (Wine maps / to Z:).
inline std::wstring BuildPath(const std::wstring& relative) {
    const char* dir = std::getenv("QOR_BINARY_DIR");
    std::string linux = dir ? dir : "";
    std::wstring path = L"Z:";
    for (char c : linux) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + relative;
}

inline std::wstring StandinBuildFolder() { return BuildPath(L"tests\\standins\\"); }

inline std::string ToUtf8Text(const std::wstring& text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string out(n, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

inline bool WriteUtf8File(const std::wstring& path, const std::wstring& text, bool bom) {
    std::string bytes = (bom ? "\xEF\xBB\xBF" : "") + ToUtf8Text(text);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == bytes.size();
}

// Lines of a UTF-8 file; empty when it does not exist.
inline std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path) {
    std::vector<std::wstring> lines;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    ::CloseHandle(file);
    int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(n, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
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
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        static LONG counter = 0;
        path_ = std::wstring(temp) + L"qorstandin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::InterlockedIncrement(&counter)) + L"\\";
        ::CreateDirectoryW(path_.c_str(), nullptr);
        for (const auto& name : components) Copy(StandinBuildFolder() + name, name);
    }
    ~StandinFolder() {
        for (const auto& name : files_) ::DeleteFileW((path_ + name).c_str());
        ::DeleteFileW((path_ + L"qorstandin.ini").c_str());
        ::DeleteFileW((path_ + L"qorstandin.log").c_str());
        ::RemoveDirectoryW(path_.c_str());
    }
    StandinFolder(const StandinFolder&) = delete;
    StandinFolder& operator=(const StandinFolder&) = delete;

    // With the trailing backslash, as the loaders take it.
    const std::wstring& Path() const { return path_; }

    bool Copy(const std::wstring& from, const std::wstring& name) {
        files_.push_back(name);
        return ::CopyFileW(from.c_str(), (path_ + name).c_str(), FALSE) != FALSE;
    }
    // The fixture text, INI form (see tests/standins/README.md).
    bool SetFixture(const std::wstring& ini) const { return WriteUtf8File(path_ + L"qorstandin.ini", ini, true); }
    std::vector<std::wstring> Calls() const { return ReadUtf8Lines(path_ + L"qorstandin.log"); }
    // Recorded calls that start with `prefix`.
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& line : Calls())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
    void ClearCalls() const { ::DeleteFileW((path_ + L"qorstandin.log").c_str()); }

private:
    std::wstring path_;
    std::vector<std::wstring> files_;
};

}  // namespace qor::test
