// Revocation of a server's chain from the revocation lists its certificates name, fetched by the
// program itself: the system's chain engine would fetch them too, but not every implementation
// bounds its fetch (Wine's reads a trickling or endless answer for as long as it lasts, and keeps
// it all in memory).
#pragma once
#include <windows.h>

#include <wincrypt.h>

namespace qor {

// All the lists' fetches of one check together take at most this long...
inline constexpr DWORD kRevocationFetchMs = 10000;
// ...and a list is read to at most this size; a larger one counts as not fetched.
inline constexpr size_t kRevocationListBytes = 8u << 20;

// True when a list that its issuer signed, that is current and that one of the certificates below
// the root names (an http address of its distribution points) lists that certificate. A list that
// cannot be fetched in time, is too large, does not parse, is not signed by the issuer or is out of
// date tells nothing: revocation is then unknown, which is no reason to refuse a server.
bool ChainListedAsRevoked(const CERT_SIMPLE_CHAIN& chain);

}  // namespace qor
