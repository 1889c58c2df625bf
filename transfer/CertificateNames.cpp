/*
 * Decides whether a certificate's subject alternative names include a given host.
 * CertificateNamesHost decodes that extension, settles once whether the host is an address or a
 * name, then goes through the entries until one fits. Addresses are compared byte for byte; names
 * go through DnsNameCovers, which compares whole names or lets a leading wildcard stand for one
 * label. Nothing is kept between calls.
 */
#include "transfer/CertificateNames.h"

#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "platform/AsciiFold.h"
#include "transfer/CryptHandles.h"

namespace qor {
namespace {

// An address is written as 4 or 16 bytes in the certificate; false when `host` is a name.
bool ParseAddress(const std::wstring& host, std::string& bytes) {
    IN_ADDR v4;
    IN6_ADDR v6;
    // InetPtonW writes the bytes in network order, as a certificate holds them, so they can be
    // compared directly.
    if (::InetPtonW(AF_INET, host.c_str(), &v4) == 1) {
        bytes.assign(reinterpret_cast<const char*>(&v4), sizeof v4);
        return true;
    }
    if (::InetPtonW(AF_INET6, host.c_str(), &v6) == 1) {
        bytes.assign(reinterpret_cast<const char*>(&v6), sizeof v6);
        return true;
    }
    return false;
}

void DropTrailingDot(std::wstring& name) {
    if (!name.empty() && name.back() == L'.') name.pop_back();
}

}  // namespace

bool DnsNameCovers(std::wstring pattern, std::wstring host) {
    DropTrailingDot(pattern);
    DropTrailingDot(host);
    if (pattern.empty() || host.empty() || host.find(L'*') != std::wstring::npos) return false;
    if (pattern.compare(0, 2, L"*.") != 0) return AsciiFoldEqual(pattern, host);
    const std::wstring rest = pattern.substr(1);  // ".example.com"
    // At least two labels after the wildcard, none of them empty, and no second wildcard.
    if (rest.find(L'*') != std::wstring::npos || rest.find(L"..") != std::wstring::npos ||
        rest.find(L'.', 1) == std::wstring::npos)
        return false;
    // What follows the host's first label, dot included, must equal `rest`: "a.b.example.com"
    // leaves ".b.example.com", which is not ".example.com".
    const size_t firstDot = host.find(L'.');
    if (firstDot == 0 || firstDot == std::wstring::npos) return false;
    return AsciiFoldEqual(host.substr(firstDot), rest);
}

bool CertificateNamesHost(PCCERT_CONTEXT leaf, const std::wstring& host) {
    UniqueLocalMem decoded = DecodeExtension(leaf->pCertInfo, szOID_SUBJECT_ALT_NAME2, X509_ALTERNATE_NAME);
    if (!decoded) return false;
    std::string address;
    const bool isAddress = ParseAddress(host, address);
    const auto* names = static_cast<const CERT_ALT_NAME_INFO*>(decoded.Get());
    for (DWORD i = 0; i < names->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        if (isAddress) {
            if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == address.size() &&
                std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0)
                return true;
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName &&
                   DnsNameCovers(entry.pwszDNSName, host)) {
            return true;
        }
    }
    return false;
}

}  // namespace qor
