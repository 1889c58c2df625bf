// Paths from servers, indexes and the command line may use "/"; the program's own paths use "\".
#pragma once
#include <string>

namespace qor {

// The local form of a path: every "/" becomes "\".
inline std::wstring LocalSeparators(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The server's form of a local path: every "\" becomes "/".
inline std::wstring ServerSeparators(std::wstring path) {
    for (auto& c : path)
        if (c == L'\\') c = L'/';
    return path;
}

}  // namespace qor
