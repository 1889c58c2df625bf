// Windows-side view of the loopback test servers (ctest fixture "servers", scripts/test-servers):
// ports, URLs and paths from the test's environment. Link the test with qor_test_servers.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/FileBytes.h"

namespace qortest {

// From tests/support/servers.env through qor_test_servers.
constexpr const char* kProxyUser = QOR_TEST_PROXY_USER;
constexpr const char* kProxyPassword = QOR_TEST_PROXY_PASSWORD;
constexpr const char* kSocksUser = QOR_TEST_SOCKS_USER;
constexpr const char* kSocksPassword = QOR_TEST_SOCKS_PASSWORD;
constexpr const char* kSocksAuthBind = QOR_TEST_SOCKS_AUTH_BIND;  // microsocks with user/password
constexpr const char* kSocksBind = QOR_TEST_SOCKS_BIND;           // microsocks without

inline std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline int PortBase() { return std::atoi(EnvText("QOR_PORT_BASE").c_str()); }
inline int NginxPort() { return PortBase() + 0; }
inline int FaultPort() { return PortBase() + 1; }
inline int ProxyAuthPort() { return PortBase() + 2; }   // tinyproxy, basic auth kProxyUser/kProxyPassword
inline int ProxyPort() { return PortBase() + 3; }       // tinyproxy, no auth
inline int SocksAuthPort() { return PortBase() + 4; }   // microsocks, kSocksUser/kSocksPassword
inline int SocksPort() { return PortBase() + 5; }       // microsocks, no auth
inline int NeverAcceptPort() { return PortBase() + 6; } // listens, accept queue full: connects time out
inline int ClosedPort() { return PortBase() + 7; }      // nothing ever listens: connects are refused

inline std::string LoopbackUrl(int port, const std::string& path) {
    std::string p = path;
    if (p.empty() || p[0] != '/') p = "/" + p;
    return "http://127.0.0.1:" + std::to_string(port) + p;
}
// nginx serving Www(): path relative to the www folder, e.g. "mytest/a.dat".
inline std::string NginxUrl(const std::string& path) { return LoopbackUrl(NginxPort(), path); }
// The same files, rate-limited to about 256 KiB/s.
inline std::string NginxSlowUrl(const std::string& path) {
    return LoopbackUrl(NginxPort(), "/slow/" + (path.size() && path[0] == '/' ? path.substr(1) : path));
}
// The fault server, e.g. FaultUrl("/status/503"); paths listed in tests/support/README.md.
inline std::string FaultUrl(const std::string& path) { return LoopbackUrl(FaultPort(), path); }

// A Linux path as Wine's Z: drive shows it.
inline std::wstring WindowsPath(const std::string& linuxPath) {
    std::wstring out = L"Z:";
    for (char c : linuxPath) out += (c == '/') ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}
inline std::string BinaryDir() { return EnvText("QOR_BINARY_DIR"); }
inline std::string SourceDir() { return EnvText("QOR_SOURCE_DIR"); }
// nginx's document root (each test under a sub-folder of its own), as a Windows path.
inline std::wstring Www() { return WindowsPath(BinaryDir() + "/www"); }
inline std::wstring WwwPath(const std::wstring& relative) { return Www() + L"\\" + relative; }
inline std::wstring ServersDir() { return WindowsPath(BinaryDir() + "/servers"); }
// One line per request: remote address, "request line", status, body bytes, via="Via header".
inline std::wstring NginxAccessLog() { return ServersDir() + L"\\nginx-access.log"; }
inline std::wstring TinyproxyAuthLog() { return ServersDir() + L"\\tinyproxy-auth.log"; }
inline std::wstring TinyproxyLog() { return ServersDir() + L"\\tinyproxy.log"; }

// The access-log lines written since a mark (the log's size when the mark was taken): take the
// mark before a request, read the new lines after it.
inline size_t AccessLogMark() { return ReadFileBytes(NginxAccessLog()).size(); }
inline std::string AccessLogSince(size_t mark) {
    std::string all = ReadFileBytes(NginxAccessLog());
    return mark < all.size() ? all.substr(mark) : std::string();
}

}  // namespace qortest
