// Two 128-byte blocks with one MD5 (Wang and Yu's collision). As the start of a file's content,
// followed by the same bytes, they give two contents with one check value: all an unsigned channel
// compares, and what a signed channel's SHA-256 tells apart.
#pragma once
#include <string>

namespace qortest {

inline std::string HexBytes(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}
inline const std::string kCollisionA = HexBytes(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a0851"
    "25e8f7cd"
    "c99fd91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0e99f33420f577ee8"
    "ce54b670"
    "80a80d1ec69821bcb6a8839396f9652b6ff72a70");
inline const std::string kCollisionB = HexBytes(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a0851"
    "25e8f7cd"
    "c99fd91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0e99f33420f577ee8"
    "ce54b670"
    "80280d1ec69821bcb6a8839396f965ab6ff72a70");

}  // namespace qortest
