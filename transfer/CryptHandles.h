// Owning wrappers for what the certificate functions hand out, in the style of UniqueHandle.h.
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include "platform/UniqueHandle.h"

namespace qor {

struct CertContextTraits {
    using Type = PCCERT_CONTEXT;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CertFreeCertificateContext(h); }
};
struct ChainContextTraits {
    using Type = PCCERT_CHAIN_CONTEXT;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CertFreeCertificateChain(h); }
};
struct CrlContextTraits {
    using Type = PCCRL_CONTEXT;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CertFreeCRLContext(h); }
};
struct CertStoreTraits {
    using Type = HCERTSTORE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::CertCloseStore(h, 0); }
};
struct LocalMemTraits {  // what CRYPT_DECODE_ALLOC_FLAG allocated
    using Type = void*;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::LocalFree(h); }
};
using UniqueCertContext = UniqueHandle<CertContextTraits>;
using UniqueChainContext = UniqueHandle<ChainContextTraits>;
using UniqueCrlContext = UniqueHandle<CrlContextTraits>;
using UniqueCertStore = UniqueHandle<CertStoreTraits>;
using UniqueLocalMem = UniqueHandle<LocalMemTraits>;

// The extension `oid` of `info` decoded as `structType`; empty when it is absent or does not decode.
inline UniqueLocalMem DecodeExtension(const CERT_INFO* info, const char* oid, const char* structType) {
    UniqueLocalMem decoded;
    PCERT_EXTENSION extension = ::CertFindExtension(oid, info->cExtension, info->rgExtension);
    DWORD size = 0;
    if (extension && !::CryptDecodeObjectEx(X509_ASN_ENCODING, structType, extension->Value.pbData,
                                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                                            decoded.Put(), &size))
        decoded.Reset();
    return decoded;
}

}  // namespace qor
