// Windows-side view of the loopback test servers (ctest fixture "servers", scripts/test-servers):
// ports, URLs and paths from the test's environment. Link the test with qor_test_support.
#pragma once
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/TestPaths.h"

namespace qortest {

// From tests/support/servers.env through qor_test_support.
constexpr const char* kProxyUser = QOR_TEST_PROXY_USER;
constexpr const char* kProxyPassword = QOR_TEST_PROXY_PASSWORD;
constexpr const char* kSocksUser = QOR_TEST_SOCKS_USER;
constexpr const char* kSocksPassword = QOR_TEST_SOCKS_PASSWORD;
constexpr const char* kSocksAuthBind = QOR_TEST_SOCKS_AUTH_BIND;  // microsocks with user/password
constexpr const char* kSocksBind = QOR_TEST_SOCKS_BIND;           // microsocks without

inline int PortBase() { return std::atoi(EnvText("QOR_PORT_BASE").c_str()); }
inline int NginxPort() { return PortBase() + 0; }
inline int FaultPort() { return PortBase() + 1; }
inline int ProxyAuthPort() { return PortBase() + 2; }    // tinyproxy, basic auth kProxyUser/kProxyPassword
inline int ProxyPort() { return PortBase() + 3; }        // tinyproxy, no auth
inline int SocksAuthPort() { return PortBase() + 4; }    // microsocks, kSocksUser/kSocksPassword
inline int SocksPort() { return PortBase() + 5; }        // microsocks, no auth
inline int NeverAcceptPort() { return PortBase() + 6; }  // listens, accept queue full: connects time out
inline int ClosedPort() { return PortBase() + 7; }       // nothing ever listens: connects are refused

// nginx with TLS, one certificate per port (fixture "tls" trusts their root in the prefix); each
// serves the same files as NginxUrl, and /to-http/<path> answers 302 to the plain server's <path>.
enum class TlsServer {
    Good = 8,     // through an intermediate, sent with it
    SelfSigned,   // signed by its own key
    WrongHost,    // trusted, for another host name only
    Expired,      // trusted, ended yesterday
    NotYetValid,  // trusted, starts in a year
    LeafOnly,     // its intermediate is in no store and is not sent
    CrlOffline,   // its revocation list is at a port nobody answers
    // What the browsers' baseline refuses and Wine's SSL policy takes:
    CnOnly,            // the name localhost in the common name only, no alternative names
    Sha1,              // signed with SHA-1
    Md5,               // signed with MD5
    Rsa1024,           // an RSA key of 1024 bits
    Rsa512,            // an RSA key of 512 bits
    CaLeaf,            // a certificate authority's certificate as the server's
    Sha1Intermediate,  // through an intermediate signed with SHA-1, sent with it
    CrlEndless,        // trusted; its revocation list's address answers without end
    Revoked,           // trusted, listed in its issuer's revocation list
};
inline int TlsPort(TlsServer server) { return PortBase() + static_cast<int>(server); }

inline std::string LoopbackUrl(int port, const std::string& path, const char* scheme = "http",
                               const char* host = "127.0.0.1") {
    std::string p = path;
    if (p.empty() || p[0] != '/') p = "/" + p;
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + p;
}
// `host` may also be "localhost", the one name the servers' certificates are for.
inline std::string TlsUrl(TlsServer server, const std::string& path, const char* host = "127.0.0.1") {
    return LoopbackUrl(TlsPort(server), path, "https", host);
}
// A URL as one query value (for the fault server's /redirect?to=).
inline std::string UrlEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
// nginx serving Www(): path relative to the www folder, e.g. "mytest/a.dat".
inline std::string NginxUrl(const std::string& path) { return LoopbackUrl(NginxPort(), path); }
// The same files, rate-limited to about 256 KiB/s.
inline std::string NginxSlowUrl(const std::string& path) {
    return LoopbackUrl(NginxPort(), "/slow/" + (path.size() && path[0] == '/' ? path.substr(1) : path));
}
// The same files from a server that closes a kept connection after a second without a request.
inline std::string NginxIdleCloseUrl(const std::string& path) {
    return LoopbackUrl(NginxPort(), "/idle-close/" + (path.size() && path[0] == '/' ? path.substr(1) : path));
}
// The fault server, e.g. FaultUrl("/status/503"); paths listed in tests/support/README.md.
inline std::string FaultUrl(const std::string& path) { return LoopbackUrl(FaultPort(), path); }

// nginx's document root (each test under a sub-folder of its own), as a Windows path.
inline std::wstring Www() { return BuildPath(L"www"); }
inline std::wstring WwwPath(const std::wstring& relative) { return Www() + L"\\" + relative; }
inline std::wstring ServersDir() { return BuildPath(L"servers"); }
// One line per request: remote address, "request line", status, body bytes, via="Via header".
inline std::wstring NginxAccessLog() { return ServersDir() + L"\\nginx-access.log"; }
// The TLS servers' requests: the server's port, then as NginxAccessLog.
inline std::wstring NginxTlsAccessLog() { return ServersDir() + L"\\nginx-tls-access.log"; }
inline std::wstring TinyproxyAuthLog() { return ServersDir() + L"\\tinyproxy-auth.log"; }
inline std::wstring TinyproxyLog() { return ServersDir() + L"\\tinyproxy.log"; }

// The access-log lines written since a mark (the log's size when the mark was taken): take the
// mark before a request, read the new lines after it.
inline size_t AccessLogMark() { return ReadFileBytes(NginxAccessLog()).size(); }
inline std::string AccessLogSince(size_t mark) {
    std::string all = ReadFileBytes(NginxAccessLog());
    return mark < all.size() ? all.substr(mark) : std::string();
}

// The access-log line (of `lines`) that names `text`, or "".
inline std::string LogLineWith(const std::string& lines, const std::string& text) {
    const size_t at = lines.find(text);
    if (at == std::string::npos) return std::string();
    const size_t begin = lines.rfind('\n', at);
    const size_t start = begin == std::string::npos ? 0 : begin + 1;
    return lines.substr(start, lines.find('\n', at) - start);
}
// The "c=<serial>" of an access-log line: which of nginx's connections carried the request.
inline std::string LogConnection(const std::string& line) {
    const size_t at = line.rfind(" c=");
    return at == std::string::npos ? std::string() : line.substr(at + 1, line.find(' ', at + 1) - at - 1);
}

// The status nginx answered with, from an access-log line ("" when it has none).
inline std::string LogStatus(const std::string& line) {
    const size_t quote = line.find("\" ");
    return quote == std::string::npos ? std::string() : line.substr(quote + 2, 3);
}

// nginx writes a request's line once its answer is out, which can be a moment after the client has
// the whole answer: on a kept connection nothing else makes the client wait for it. The lines of
// `log` since `mark` once they contain `text`, or whatever they are after two seconds.
inline std::string AwaitLogSince(const std::wstring& log, size_t mark, const std::string& text) {
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        const std::string all = ReadFileBytes(log);
        lines = mark < all.size() ? all.substr(mark) : std::string();
        if (lines.find(text) != std::string::npos) break;
        ::Sleep(10);
    }
    return lines;
}

}  // namespace qortest
