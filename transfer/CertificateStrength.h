// What the browsers' baseline asks of the certificates of a server's chain beyond their
// signatures verifying: no weak signature algorithm, no short key, no certificate authority as the
// server's own certificate. Wine's chain engine and SSL policy ask none of it.
#pragma once
#include <windows.h>

#include <wincrypt.h>

namespace qor {

// The reasons, each its own code in the log.
inline constexpr HRESULT kWeakSignatureAlgorithm = TRUST_E_CERT_SIGNATURE;  // MD5, SHA-1, unknown
inline constexpr HRESULT kWeakKey = NTE_BAD_LEN;          // RSA below 2048 bits, EC below 256, other kinds
inline constexpr HRESULT kAuthorityAsLeaf = CERT_E_ROLE;  // the server's certificate is a CA's

// S_OK, or the first reason found in `chain` (the leaf first, then each certificate up to the
// root): the leaf must not be a certificate authority; the leaf and every intermediate must be
// signed with SHA-256 or stronger (RSA or ECDSA) and hold an RSA key of at least 2048 bits or an
// EC key of at least 256. The root is the system's own choice: its self-signature and key count
// for nothing here.
HRESULT CheckChainStrength(const CERT_SIMPLE_CHAIN& chain);

}  // namespace qor
