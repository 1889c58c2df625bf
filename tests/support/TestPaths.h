// Where the tests find things: the build and source folders ctest hands in through the
// environment, and Linux paths as Wine's Z: drive shows them.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/TextConvert.h"

namespace qortest {

inline std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A Linux path (UTF-8) as Wine's Z: drive shows it: "/a/b" is "Z:\a\b".
inline std::wstring WindowsPath(const std::string& linuxPath) {
    std::wstring path = L"Z:" + qor::FromUtf8(linuxPath);
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// A Linux path handed in through the environment (QOR_EXE, ...) as a Windows path; empty when
// the variable is not set.
inline std::wstring PathFromEnv(const char* name) {
    const std::string value = EnvText(name);
    return value.empty() ? std::wstring() : WindowsPath(value);
}

inline std::string BinaryDir() { return EnvText("QOR_BINARY_DIR"); }
inline std::string SourceDir() { return EnvText("QOR_SOURCE_DIR"); }
// A path below the build folder, as a Windows path: BuildPath(L"www\\t").
inline std::wstring BuildPath(const std::wstring& relative) {
    return WindowsPath(BinaryDir()) + L"\\" + relative;
}

}  // namespace qortest
