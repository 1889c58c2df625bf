/*
 * Walks a server's chain from the leaf upwards, downloads the lists that each certificate names
 * and looks that certificate up in them, stopping at the first hit. The next element of the chain
 * serves as issuer, and its key decides whether a downloaded list counts. One deadline is handed
 * down to every fetch, so a slow address leaves less time for those after it. Failures on the way
 * shrink to an empty body or false, so false means "not known to be revoked".
 */
#include "transfer/RevocationLists.h"

#include <curl/curl.h>

#include <string>
#include <vector>

#include "platform/AsciiFold.h"
#include "platform/TextConvert.h"
#include "transfer/CryptHandles.h"
#include "transfer/CurlHandles.h"
#include "transfer/ProxySettings.h"

namespace qor {
namespace {

// libcurl ends the transfer when the count returned differs from the bytes it passed. The
// subtraction cannot wrap because the body never grows past the limit: with 8 bytes of room left,
// a chunk of 8 is kept and one of 9 refused.
size_t KeepBody(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<std::string*>(context);
    const size_t bytes = size * count;
    if (bytes > kRevocationListBytes - body->size()) return 0;  // ends the transfer
    body->append(data, bytes);
    return bytes;
}

// The list at `url` within `deadline` (a tick count), or empty.
std::string FetchList(const std::string& url, ULONGLONG deadline) {
    const ULONGLONG now = ::GetTickCount64();
    // This must come before the subtraction below, which is unsigned and would wrap. It also keeps
    // the timeout at 1 ms or more, since libcurl reads 0 as no timeout at all.
    if (now >= deadline) return std::string();
    UniqueCurl handle(curl_easy_init());
    if (!handle) return std::string();
    CURL* h = handle.Get();
    std::string body;
    const long remaining = static_cast<long>(deadline - now);
    // Plain http as the lists are published (they are signed); no redirects, nothing else.
    if (curl_easy_setopt(h, CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remaining) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kRevocationListBytes)) !=
            CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &KeepBody) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) != CURLE_OK || ApplyProxy(h) != CURLE_OK)
        return std::string();
    // A redirect is not followed, so its 3xx status ends here as no list.
    long status = 0;
    if (curl_easy_perform(h) != CURLE_OK ||
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return std::string();
    return body;
}

// Whether the list at `url` names `cert` as revoked, by `issuer`'s own current list.
bool ListNames(const std::string& url, PCCERT_CONTEXT cert, PCCERT_CONTEXT issuer, ULONGLONG deadline) {
    const std::string body = FetchList(url, deadline);
    if (body.empty()) return false;
    UniqueCrlContext crl(::CertCreateCRLContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(body.data()),
                                                static_cast<DWORD>(body.size())));
    if (!crl) return false;
    // Plain http protects nothing on the way, so the entries count only after all three tests: the
    // issuer's name, its signature, and a time result of 0, meaning now lies within the list's
    // period.
    if (!::CertCompareCertificateName(X509_ASN_ENCODING, &issuer->pCertInfo->Subject,
                                      &crl.Get()->pCrlInfo->Issuer) ||
        !::CryptVerifyCertificateSignatureEx(
            0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CRL, const_cast<CRL_CONTEXT*>(crl.Get()),
            CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, const_cast<CERT_CONTEXT*>(issuer), 0, nullptr) ||
        ::CertVerifyCRLTimeValidity(nullptr, crl.Get()->pCrlInfo) != 0)
        return false;
    // The call also succeeds when the list does not hold the certificate; only a non-null entry
    // means revoked.
    PCRL_ENTRY entry = nullptr;
    return ::CertFindCertificateInCRL(cert, crl.Get(), 0, nullptr, &entry) && entry;
}

// The http addresses of the distribution points `cert` names.
std::vector<std::string> ListAddresses(PCCERT_CONTEXT cert) {
    std::vector<std::string> out;
    UniqueLocalMem decoded = DecodeExtension(cert->pCertInfo, szOID_CRL_DIST_POINTS, X509_CRL_DIST_POINTS);
    if (!decoded) return out;
    const auto* points = static_cast<const CRL_DIST_POINTS_INFO*>(decoded.Get());
    for (DWORD i = 0; i < points->cDistPoint; ++i) {
        const CRL_DIST_POINT_NAME& name = points->rgDistPoint[i].DistPointName;
        // FullName is a union member, valid for this choice only.
        if (name.dwDistPointNameChoice != CRL_DIST_POINT_FULL_NAME) continue;
        for (DWORD j = 0; j < name.FullName.cAltEntry; ++j) {
            const CERT_ALT_NAME_ENTRY& entry = name.FullName.rgAltEntry[j];
            if (entry.dwAltNameChoice != CERT_ALT_NAME_URL || !entry.pwszURL) continue;
            const std::wstring url = entry.pwszURL;
            if (url.size() > 7 && AsciiFoldEqual(url.substr(0, 7), std::wstring(L"http://")))
                out.push_back(ToUtf8(url));
        }
    }
    return out;
}

}  // namespace

bool ChainListedAsRevoked(const CERT_SIMPLE_CHAIN& chain) {
    const ULONGLONG deadline = ::GetTickCount64() + kRevocationFetchMs;
    // Written as i + 1 so that an empty chain does not wrap. Three elements give the pairs 0-1 and
    // 1-2; a single one gives none.
    for (DWORD i = 0; i + 1 < chain.cElement; ++i) {
        PCCERT_CONTEXT cert = chain.rgpElement[i]->pCertContext;
        PCCERT_CONTEXT issuer = chain.rgpElement[i + 1]->pCertContext;
        for (const std::string& url : ListAddresses(cert))
            if (ListNames(url, cert, issuer, deadline)) return true;
    }
    return false;
}

}  // namespace qor
