/*
 * The code finds the proxy to use in the current user's registry and puts it on a curl handle.
 * ApplyProxy drives it: the mode decides whether host and port come from the member key or from
 * the system's Internet settings, and the options then go out through a CurlOptionSink, followed
 * by credentials if they are enabled. The readers leave their output untouched when a value can't
 * be read, so the defaults set by the caller survive. The only state kept between calls is the
 * instance number, which selects the member key.
 */
#include "transfer/ProxySettings.h"

#include <windows.h>

#include <atomic>

#include "platform/AsciiFold.h"
#include "platform/MemberRegistry.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"

namespace qor {
namespace {

// Loaded again each time the member key is opened, so a change takes effect with the next read.
std::atomic<int> g_proxyInstance{0};

const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Counts the terminator, so the longest string accepted has 259 characters.
constexpr DWORD kStringChars = 260;

// A failed open gives an empty key, which ReadNumber and ReadString treat like a missing value.
UniqueRegKey OpenKey(const std::wstring& subKey) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        key.Reset();
    return key;
}

UniqueRegKey OpenMemberKey() { return OpenKey(MemberInstanceKey(ProxyInstance())); }

// Any type: the first (up to) four bytes as a number; missing or longer than four bytes reads 0.
int ReadNumber(HKEY key, const wchar_t* name) {
    if (!key) return 0;
    // Starting from zero keeps the upper bytes defined when the stored value is shorter than four
    // bytes. Since the type is not checked, a REG_SZ "1" (bytes 31 00 00 00) reads as 49.
    DWORD value = 0, size = sizeof value;
    if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        return 0;
    return static_cast<int>(value);
}

// REG_SZ or REG_EXPAND_SZ (not expanded) that fits 259 characters and its terminator.
bool ReadString(HKEY key, const wchar_t* name, std::wstring& out) {
    if (!key) return false;
    wchar_t buffer[kStringChars];
    DWORD type = 0, size = sizeof buffer;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    // An odd byte count cannot be whole UTF-16 characters.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || (size & 1)) return false;
    DWORD chars = size / sizeof(wchar_t);
    // The registry returns strings as they were stored, perhaps without a terminator, so the scan
    // stops at the characters received. "ab" stored in 4 bytes gives length 2 of 2 and is refused,
    // leaving out unchanged.
    DWORD length = 0;
    while (length < chars && buffer[length]) ++length;
    bool terminated = length < chars;
    if (terminated) out.assign(buffer, length);
    ::SecureZeroMemory(buffer, sizeof buffer);  // the password passes through here
    return terminated;
}

// SecureZeroMemory is used because the compiler may drop a plain memset on memory about to be
// freed. The string keeps its length and then holds zeros.
void Wipe(std::wstring& s) {
    if (!s.empty()) ::SecureZeroMemory(&s[0], s.size() * sizeof(wchar_t));
}
void Wipe(std::string& s) {
    if (!s.empty()) ::SecureZeroMemory(&s[0], s.size());
}

}  // namespace

void SetProxyInstance(int instance) { g_proxyInstance.store(instance); }
int ProxyInstance() { return g_proxyInstance.load(); }

int ReadProxyMode() {
    UniqueRegKey key = OpenMemberKey();
    return ReadNumber(key.Get(), L"Proxy Mode");
}

void ReadProxyPort(int& port) {
    UniqueRegKey key = OpenMemberKey();
    if (!key) return;
    DWORD value = 0, type = 0, size = sizeof value;
    if (::RegQueryValueExW(key.Get(), L"Proxy Port", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        port = static_cast<int>(value);
}

void ReadProxyHost(std::wstring& host) {
    UniqueRegKey key = OpenMemberKey();
    ReadString(key.Get(), L"Proxy Host", host);
}

int ReadProxyCredentials(std::wstring& user, std::wstring& password) {
    UniqueRegKey key = OpenMemberKey();
    int authorization = ReadNumber(key.Get(), L"Proxy Authorization");
    if (authorization) {
        ReadString(key.Get(), L"Proxy User", user);
        ReadString(key.Get(), L"Proxy Password", password);
    }
    return authorization;
}

// A failed return may still have changed mode and port, for example when the server text is
// ":8080", so callers must go by the result or by an empty host.
bool ReadSystemProxy(std::wstring& host, int& mode, int& port) {
    UniqueRegKey key = OpenKey(kInternetSettings);
    if (!ReadNumber(key.Get(), L"ProxyEnable")) return false;
    std::wstring server;
    if (!ReadString(key.Get(), L"ProxyServer", server) || server.empty()) return false;

    // Lower case lets the searches below find "SOCKS=" or "Http=" too; the host comes out in lower
    // case as well.
    for (wchar_t& c : server) c = AsciiLower(c);
    mode = kProxyHttp;
    // A per-protocol list ("http=a:1;socks=b:2"): SOCKS wins over HTTP. The kept text runs on to
    // the end; the port's digits stop at the next entry's separator.
    size_t at = server.find(L"socks=");
    if (at != std::wstring::npos) {
        mode = kProxySocks5;
        // 6 is the length of "socks=". "http=a:1;socks=b:2" becomes "b:2", which gives host "b"
        // and port 2.
        server.erase(0, at + 6);
    } else if ((at = server.find(L"http=")) != std::wstring::npos) {
        server.erase(0, at + 5);
    }

    size_t colon = server.find(L':');
    if (colon == std::wstring::npos) {
        host = server;
    } else {
        host = server.substr(0, colon);
        unsigned long number = 0;
        for (size_t i = colon + 1; i < server.size() && server[i] >= L'0' && server[i] <= L'9'; ++i) {
            number = number * 10 + static_cast<unsigned long>(server[i] - L'0');
            if (number > 0x7fffffff) number = 0x7fffffff;
        }
        port = static_cast<int>(number);
    }
    // Covers "host:" and "host:0". Without a colon the caller's port is kept unless it was 0.
    if (port == 0) port = 80;
    return !host.empty();
}

CURLcode ApplyProxy(CURL* handle) { return ApplyProxy(handle, DefaultCurlOptions()); }

CURLcode ApplyProxy(CURL* handle, CurlOptionSink& sink) {
    if (!handle) return CURLE_OK;
    int port = 80;
    std::wstring host;
    int mode = ReadProxyMode();
    if (mode == kProxySystem) {
        // Replaces mode 1 with 2 or 3, which then selects the proxy type below. The result can be
        // ignored because a missing host is caught by the empty test.
        ReadSystemProxy(host, mode, port);
    } else if (mode == kProxyHttp || mode == kProxySocks5 || mode == kProxyDefaultType) {
        ReadProxyPort(port);
        ReadProxyHost(host);
    } else {
        return CURLE_OK;
    }
    if (host.empty()) return CURLE_OK;

    CURLcode rc = CURLE_OK;
    // kProxyDefaultType matches neither branch, so the handle's proxy type stays as it is.
    if (mode == kProxyHttp) {
        rc = sink.SetLong(handle, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
    } else if (mode == kProxySocks5) {
        rc = sink.SetLong(handle, CURLOPT_PROXYTYPE, CURLPROXY_SOCKS5);
    }
    if (rc != CURLE_OK) return rc;
    if ((rc = sink.SetLong(handle, CURLOPT_PROXYPORT, port)) != CURLE_OK) return rc;
    // The temporary string lives until the end of this full expression, and libcurl copies string
    // options during the call.
    if ((rc = sink.SetPointer(handle, CURLOPT_PROXY, ToAnsi(host).c_str())) != CURLE_OK) return rc;

    std::wstring user, password;
    // Also reached for the system proxy, so the member key's credentials apply to it too.
    if (ReadProxyCredentials(user, password)) {
        std::wstring pair = user + L":" + password;
        std::string ansi = ToAnsi(pair);
        rc = sink.SetLong(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        if (rc == CURLE_OK) rc = sink.SetPointer(handle, CURLOPT_PROXYUSERPWD, ansi.c_str());
        // libcurl keeps its own copy; ours do not outlive the call.
        Wipe(ansi);
        Wipe(pair);
    }
    Wipe(password);
    return rc;
}

}  // namespace qor
