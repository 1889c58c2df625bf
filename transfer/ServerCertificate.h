// The program's own check of a TLS server's certificate. The platform's TLS provider is asked to
// verify as well, but not every provider does (Wine's takes any certificate), and an updater must
// not take code from a server it has not authenticated.
#pragma once
// libcurl's header brings in winsock2.h, which must come before windows.h; wincrypt.h after it.
#include <curl/curl.h>
#include <windows.h>

#include <wincrypt.h>

#include <string>

namespace qor {

// Checks `leaf`, with the certificates the server sent in its store, for server authentication of
// `host` (a DNS name or an IP address, without brackets): a chain to a trusted root that allows
// server authentication, the name among the alternative names (CertificateNames.h), the validity
// period of the leaf, the strength of the chain (CertificateStrength.h). Revocation counts when it
// is known (a revoked certificate fails; an unreachable revocation server does not). S_OK, or the
// reason as an HRESULT (CERT_E_UNTRUSTEDROOT, CERT_E_CN_NO_MATCH, CERT_E_EXPIRED, CERT_E_CHAINING,
// CRYPT_E_REVOKED, CERT_E_ROLE...).
HRESULT VerifyServerCertificate(PCCERT_CONTEXT leaf, const wchar_t* host);

// The longest one check takes, whatever the addresses the certificate names for revocation and
// its issuer answer.
inline constexpr unsigned long kServerCertificateCheckMs = 15000;

// For a libcurl handle whose connection is up and whose request is about to be sent: S_OK when
// the current address is not https; otherwise the check above of the certificate the TLS session
// received, for the address's host. A session whose certificate cannot be read fails
// (SEC_E_NO_CREDENTIALS / E_FAIL): nothing is taken on trust. `server` (optional) receives the
// host and any port of the current address, for the log.
HRESULT VerifyTransferServer(CURL* handle, std::wstring* server = nullptr);

}  // namespace qor
