// Whether a server certificate is issued for a host, as the browsers' baseline asks: only the
// subject's alternative names count, never the common name.
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include <string>

namespace qor {

// True when one of the DNS names of the alternative names covers `host`, or, when `host` is an IP
// address (without brackets), one of its IP address entries is that address.
bool CertificateNamesHost(PCCERT_CONTEXT leaf, const std::wstring& host);

// One DNS name of a certificate against a host name, ignoring ASCII case and one trailing dot. A
// wildcard counts only as the whole left-most label with at least two labels after it, and then
// stands for exactly one label: "*.example.com" covers "a.example.com", not "a.b.example.com" nor
// "example.com"; "*.com" and "f*.example.com" cover nothing but themselves written out.
bool DnsNameCovers(std::wstring pattern, std::wstring host);

}  // namespace qor
