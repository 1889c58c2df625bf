// A server certificate's chain built within a deadline and without fetching. The chain engine
// would fetch what the certificate names (revocation lists, its issuer) from addresses the server
// chooses, and not every implementation honours its own time-outs (Wine's reads a trickling or
// endless answer for as long as it lasts, into memory, also after its caller has given up).
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include "transfer/CryptHandles.h"

namespace qor {

// `leaf`'s chain for server authentication, with the certificates of its store as intermediates,
// from what the system already holds: nothing is fetched (revocation is the caller's, see
// RevocationLists.h, and a missing intermediate stays missing). The build runs on a worker, and one
// that has not returned within `waitMs` is left to finish on its own: then there is no chain to
// vouch for the server, and the answer is HRESULT_FROM_WIN32(ERROR_TIMEOUT). Otherwise S_OK and
// `chain`, or the reason the build failed.
HRESULT BuildServerChain(PCCERT_CONTEXT leaf, DWORD waitMs, UniqueChainContext& chain);

}  // namespace qor
