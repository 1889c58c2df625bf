#include "transfer/ServerCertificate.h"

#define SECURITY_WIN32
#include <security.h>

#include <schannel.h>

#include <string>
#include <vector>

#include "foundation/log/LogWriter.h"
#include "platform/AsciiFold.h"
#include "platform/CriticalSection.h"
#include "platform/LastError.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "transfer/BoundedChain.h"
#include "transfer/CertificateNames.h"
#include "transfer/CertificateStrength.h"
#include "transfer/CryptHandles.h"
#include "transfer/CurlHandles.h"
#include "transfer/RevocationLists.h"

namespace qor {
namespace {

// Revocation is best effort: no answer from a revocation server is no reason to stop an update.
constexpr DWORD kRevocationUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
// A CA whose period does not enclose its subject's is no fault in itself (the SSL policy agrees).
constexpr DWORD kNotFaults = kRevocationUnknown | CERT_TRUST_IS_NOT_TIME_NESTED;
// SECURITY_FLAG_IGNORE_REVOCATION, from the internet header the program does not otherwise need.
constexpr DWORD kPolicyIgnoresRevocation = 0x00000080;
// The chain is built from what the system holds, which takes milliseconds; the rest of the
// check's bound is for the revocation lists.
constexpr DWORD kChainBuildMs = kServerCertificateCheckMs - kRevocationFetchMs;

// The reason for a chain error the policy did not name.
HRESULT ChainError(DWORD status) {
    if (status & CERT_TRUST_IS_REVOKED) return CRYPT_E_REVOKED;
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) return CERT_E_EXPIRED;
    if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return CERT_E_CHAINING;
    if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return CERT_E_UNTRUSTEDROOT;
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return CERT_E_WRONG_USAGE;
    return TRUST_E_FAIL;
}

// Certificates that passed, with the host they passed for. A whole update makes thousands of
// transfers to one server, and building and checking the chain costs several milliseconds each
// time (more than the transfer of a small file); the same certificate for the same host within one
// run is taken as verified, its validity period checked again.
struct VerifiedServer {
    std::string certificate;  // as encoded
    std::wstring host;
};
constexpr size_t kVerifiedServers = 16;
CriticalSectionLock g_verifiedLock;
std::vector<VerifiedServer> g_verified;  // under g_verifiedLock, newest last

std::string Encoded(PCCERT_CONTEXT leaf) {
    return std::string(reinterpret_cast<const char*>(leaf->pbCertEncoded), leaf->cbCertEncoded);
}

bool VerifiedBefore(PCCERT_CONTEXT leaf, const std::wstring& host) {
    if (::CertVerifyTimeValidity(nullptr, leaf->pCertInfo) != 0) return false;
    const std::string certificate = Encoded(leaf);
    ScopedLock hold(g_verifiedLock);
    for (const VerifiedServer& server : g_verified)
        if (server.certificate == certificate && AsciiFoldEqual(server.host, host)) return true;
    return false;
}

void RememberVerified(PCCERT_CONTEXT leaf, const std::wstring& host) {
    ScopedLock hold(g_verifiedLock);
    if (g_verified.size() == kVerifiedServers) g_verified.erase(g_verified.begin());
    g_verified.push_back({Encoded(leaf), host});
}

}  // namespace

HRESULT VerifyServerCertificate(PCCERT_CONTEXT leaf, const wchar_t* host) {
    if (!leaf || !host || !*host) return E_INVALIDARG;

    UniqueChainContext chain;
    const HRESULT built = BuildServerChain(leaf, kChainBuildMs, chain);
    if (FAILED(built)) return built;

    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The name is matched below, against the alternative names only: not every policy
    // implementation reads address entries, and some take the common name or any wildcard.
    ssl.pwszServerName = nullptr;
    // Revocation is judged below from the chain's status: not every policy implementation lets an
    // unknown status pass when asked to.
    ssl.fdwChecks = kPolicyIgnoresRevocation;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.Get(), &policy, &status))
        return LastErrorResult();
    if (status.dwError != 0) return static_cast<HRESULT>(status.dwError);
    if (!CertificateNamesHost(leaf, host)) return CERT_E_CN_NO_MATCH;

    // The policy is the platform's; what it must have found is checked here again (a revocation
    // status the system kept from earlier counts when it says revoked).
    const DWORD errors = chain.Get()->TrustStatus.dwErrorStatus & ~kNotFaults;
    if (errors != CERT_TRUST_NO_ERROR) return ChainError(errors);
    if (::CertVerifyTimeValidity(nullptr, leaf->pCertInfo) != 0) return CERT_E_EXPIRED;
    if (chain.Get()->cChain == 0) return TRUST_E_FAIL;
    const HRESULT strength = CheckChainStrength(*chain.Get()->rgpChain[0]);
    if (FAILED(strength)) return strength;
    // Last, as it may take the network: known to be revoked fails, not known passes.
    return ChainListedAsRevoked(*chain.Get()->rgpChain[0]) ? CRYPT_E_REVOKED : S_OK;
}

HRESULT VerifyTransferServer(CURL* handle, std::wstring* server) {
    char* address = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address) return E_FAIL;
    UniqueCurlUrl url(curl_url());
    if (!url || curl_url_set(url.Get(), CURLUPART_URL, address, CURLU_GUESS_SCHEME) != CURLUE_OK)
        return E_FAIL;
    UniqueCurlText scheme, host;
    if (curl_url_get(url.Get(), CURLUPART_SCHEME, scheme.Put(), 0) != CURLUE_OK) return E_FAIL;
    if (!AsciiFoldEqual(std::string(scheme.Get()), std::string("https"))) return S_OK;
    if (curl_url_get(url.Get(), CURLUPART_HOST, host.Put(), 0) != CURLUE_OK) return E_FAIL;
    std::string name = host.Get();
    if (server) {
        UniqueCurlText port;
        *server = FromUtf8(name);
        if (curl_url_get(url.Get(), CURLUPART_PORT, port.Put(), 0) == CURLUE_OK)
            *server += L":" + FromUtf8(port.Get());
    }
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);

    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals)
        return SEC_E_NO_CREDENTIALS;
    UniqueCertContext leaf;
    PCCERT_CONTEXT received = nullptr;
    SECURITY_STATUS got = ::QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                                                    SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received);
    leaf.Reset(received);
    if (got != SEC_E_OK) return got;
    if (!leaf) return SEC_E_NO_CREDENTIALS;
    const std::wstring checkedHost = FromUtf8(name);
    if (VerifiedBefore(leaf.Get(), checkedHost)) return S_OK;
    const HRESULT verdict = VerifyServerCertificate(leaf.Get(), checkedHost.c_str());
    if (SUCCEEDED(verdict)) RememberVerified(leaf.Get(), checkedHost);
    return verdict;
}

}  // namespace qor
