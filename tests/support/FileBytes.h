// Whole-file helpers shared by the tests: existence, read (empty when missing) and write.
#pragma once
#include <windows.h>

#include <string>

#include "platform/UniqueHandle.h"

namespace qortest {

inline bool FileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Shares reading and writing, so a log another process still appends to can be read.
inline std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    qor::UniqueFile f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(f.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

// Whether `path` holds at least `size` bytes within about `ms` milliseconds: for a download that
// another thread writes while the test waits for it to get under way.
inline bool AwaitFileBytes(const std::wstring& path, size_t size, DWORD ms = 5000) {
    for (DWORD waited = 0; ReadFileBytes(path).size() < size; waited += 10) {
        if (waited >= ms) return false;
        ::Sleep(10);
    }
    return true;
}

// Sets a file's time `seconds` back from now, as if it had been written then.
inline bool BackdateFile(const std::wstring& path, unsigned seconds) {
    qor::UniqueFile f(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= seconds * 10000000ull;
    FILETIME then;
    then.dwLowDateTime = t.LowPart;
    then.dwHighDateTime = t.HighPart;
    return f && ::SetFileTime(f.Get(), nullptr, nullptr, &then);
}

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    qor::UniqueFile f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD put = 0;
    return ::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
}

}  // namespace qortest
