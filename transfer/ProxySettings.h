// The user's proxy choice, read from the registry afresh for every transfer and applied to its
// libcurl handle. Never written here.
#pragma once
#include <curl/curl.h>

#include <string>

#include "transfer/CurlOptions.h"

namespace qor {

// The instance number that names the settings key "Software\Velmora\Qor\<n>" (0 until set).
// The program entry sets it from "qorinit" before any transfer thread starts.
void SetProxyInstance(int instance);
int ProxyInstance();

// Modes of "Proxy Mode".
enum ProxyMode : int {
    kProxyNone = 0,
    kProxySystem = 1,
    kProxyHttp = 2,
    kProxySocks5 = 3,
    kProxyDefaultType = 4,
};

// Resolves the proxy and sets its options. 0 when no proxy is configured or every option was set;
// otherwise the code of the first option libcurl refused (later options are not set). A null
// handle returns 0 and sets nothing.
CURLcode ApplyProxy(CURL* handle);
CURLcode ApplyProxy(CURL* handle, CurlOptionSink& sink);

// Readers of the member service's key (each opens, reads and closes it).
int ReadProxyMode();
void ReadProxyPort(int& port);           // unchanged unless a REG_DWORD was read
void ReadProxyHost(std::wstring& host);  // set only when the value was read
// Returns "Proxy Authorization"; user and password are read and set only when it is non-zero.
int ReadProxyCredentials(std::wstring& user, std::wstring& password);
// The system's Internet settings; true when a host was found (mode becomes 2 or 3).
bool ReadSystemProxy(std::wstring& host, int& mode, int& port);

}  // namespace qor
