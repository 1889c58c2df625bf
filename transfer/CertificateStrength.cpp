#include "transfer/CertificateStrength.h"

#include <cstring>
#include <initializer_list>

#include "transfer/CryptHandles.h"

namespace qor {
namespace {

constexpr DWORD kMinRsaBits = 2048;
constexpr DWORD kMinEcBits = 256;

bool OneOf(const char* oid, std::initializer_list<const char*> accepted) {
    if (!oid) return false;
    for (const char* known : accepted)
        if (std::strcmp(oid, known) == 0) return true;
    return false;
}

bool StrongDigest(const char* oid) {
    return OneOf(oid, {szOID_NIST_sha256, "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3"});
}

// RSA PKCS #1 and ECDSA with SHA-256, -384 or -512, or RSA-PSS whose parameters name one of those.
bool StrongSignature(const CRYPT_ALGORITHM_IDENTIFIER& algorithm) {
    if (OneOf(algorithm.pszObjId, {szOID_RSA_SHA256RSA, "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13",
                                   szOID_ECDSA_SHA256, "1.2.840.10045.4.3.3", "1.2.840.10045.4.3.4"}))
        return true;
    if (!OneOf(algorithm.pszObjId, {szOID_RSA_SSA_PSS})) return false;
    UniqueLocalMem decoded;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, PKCS_RSA_SSA_PSS_PARAMETERS, algorithm.Parameters.pbData,
                               algorithm.Parameters.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, decoded.Put(),
                               &size))
        return false;  // also where the platform cannot read them
    const auto* pss = static_cast<const CRYPT_RSA_SSA_PSS_PARAMETERS*>(decoded.Get());
    return StrongDigest(pss->HashAlgorithm.pszObjId);
}

// The algorithm inside the signed part and the one the signature is given with must both be strong:
// a certificate whose two differ is malformed anyway.
bool SignedStrongly(PCCERT_CONTEXT cert) {
    if (!StrongSignature(cert->pCertInfo->SignatureAlgorithm)) return false;
    UniqueLocalMem decoded;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_CERT, cert->pbCertEncoded, cert->cbCertEncoded,
                               CRYPT_DECODE_ALLOC_FLAG | CRYPT_DECODE_NOCOPY_FLAG, nullptr, decoded.Put(),
                               &size))
        return false;
    return StrongSignature(static_cast<const CERT_SIGNED_CONTENT_INFO*>(decoded.Get())->SignatureAlgorithm);
}

bool StrongKey(PCCERT_CONTEXT cert) {
    const CERT_PUBLIC_KEY_INFO& key = cert->pCertInfo->SubjectPublicKeyInfo;
    if (OneOf(key.Algorithm.pszObjId, {szOID_RSA_RSA}))
        return ::CertGetPublicKeyLength(X509_ASN_ENCODING, const_cast<CERT_PUBLIC_KEY_INFO*>(&key)) >=
               kMinRsaBits;
    if (!OneOf(key.Algorithm.pszObjId, {szOID_ECC_PUBLIC_KEY})) return false;
    // The curve's size from the point itself (04 X Y, or 02/03 X), whatever curve it names.
    const DWORD bytes = key.PublicKey.cbData;
    if (bytes < 1) return false;
    const BYTE form = key.PublicKey.pbData[0];
    const DWORD coordinate = form == 4 ? (bytes - 1) / 2 : (form == 2 || form == 3) ? bytes - 1 : 0;
    return coordinate * 8 >= kMinEcBits;
}

// A certificate authority by either form of basic constraints; one that cannot be read counts as one.
bool IsAuthority(PCCERT_CONTEXT cert) {
    const CERT_INFO* info = cert->pCertInfo;
    if (::CertFindExtension(szOID_BASIC_CONSTRAINTS2, info->cExtension, info->rgExtension)) {
        UniqueLocalMem decoded = DecodeExtension(info, szOID_BASIC_CONSTRAINTS2, X509_BASIC_CONSTRAINTS2);
        if (!decoded || static_cast<const CERT_BASIC_CONSTRAINTS2_INFO*>(decoded.Get())->fCA) return true;
    }
    if (::CertFindExtension(szOID_BASIC_CONSTRAINTS, info->cExtension, info->rgExtension)) {
        UniqueLocalMem decoded = DecodeExtension(info, szOID_BASIC_CONSTRAINTS, X509_BASIC_CONSTRAINTS);
        if (!decoded) return true;
        const auto* constraints = static_cast<const CERT_BASIC_CONSTRAINTS_INFO*>(decoded.Get());
        if (constraints->SubjectType.cbData > 0 &&
            (constraints->SubjectType.pbData[0] & CERT_CA_SUBJECT_FLAG))
            return true;
    }
    return false;
}

}  // namespace

HRESULT CheckChainStrength(const CERT_SIMPLE_CHAIN& chain) {
    if (chain.cElement == 0 || !chain.rgpElement[0]->pCertContext) return E_INVALIDARG;
    if (IsAuthority(chain.rgpElement[0]->pCertContext)) return kAuthorityAsLeaf;
    // Up to the root; a self-signed certificate alone is the leaf.
    const CERT_CHAIN_ELEMENT* last = chain.rgpElement[chain.cElement - 1];
    const bool endsInRoot =
        chain.cElement > 1 && (last->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
    const DWORD checked = endsInRoot ? chain.cElement - 1 : chain.cElement;
    for (DWORD i = 0; i < checked; ++i)
        if (!SignedStrongly(chain.rgpElement[i]->pCertContext)) return kWeakSignatureAlgorithm;
    for (DWORD i = 0; i < checked; ++i)
        if (!StrongKey(chain.rgpElement[i]->pCertContext)) return kWeakKey;
    return S_OK;
}

}  // namespace qor
