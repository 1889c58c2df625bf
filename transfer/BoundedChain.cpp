// The chain parameters with the retrieval time-out; before any header brings in wincrypt.h.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include "transfer/BoundedChain.h"

#include <memory>

#include "platform/LastError.h"
#include "platform/UniqueHandle.h"

namespace qor {
namespace {

// One build, shared by the caller and its worker: whichever lets go last frees it, so a worker
// that outlives its caller's deadline still has everything it reads.
struct ChainBuild {
    UniqueCertContext leaf;
    UniqueCertStore store;
    DWORD flags = 0;
    DWORD retrievalMs = 0;
    UniqueKernelHandle done;
    // Written by the worker before `done` is set; read by the caller only after.
    UniqueChainContext chain;
    HRESULT result = E_FAIL;
};

DWORD WINAPI BuildChain(void* parameter) {
    std::unique_ptr<std::shared_ptr<ChainBuild>> held(static_cast<std::shared_ptr<ChainBuild>*>(parameter));
    ChainBuild& build = **held;
    char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    // Nothing is to be fetched; should an implementation fetch all the same, not for long.
    para.dwUrlRetrievalTimeout = build.retrievalMs;
    // The server's own certificates (its store) may supply intermediates; roots come from the system.
    build.result = ::CertGetCertificateChain(nullptr, build.leaf.Get(), nullptr, build.store.Get(), &para,
                                             build.flags, nullptr, build.chain.Put())
                       ? S_OK
                       : LastErrorResult();
    ::SetEvent(build.done.Get());
    return 0;
}

// The build's result when it returned within `waitMs`; false when it is still running.
bool BuildWithin(PCCERT_CONTEXT leaf, DWORD flags, DWORD waitMs, UniqueChainContext& chain, HRESULT& result) {
    auto build = std::make_shared<ChainBuild>();
    build->leaf.Reset(::CertDuplicateCertificateContext(leaf));
    build->store.Reset(leaf->hCertStore ? ::CertDuplicateStore(leaf->hCertStore) : nullptr);
    build->flags = flags;
    build->retrievalMs = waitMs;
    build->done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!build->leaf || !build->done) {
        result = E_OUTOFMEMORY;
        return true;
    }
    auto parameter = std::make_unique<std::shared_ptr<ChainBuild>>(build);
    UniqueKernelHandle thread(::CreateThread(nullptr, 0, &BuildChain, parameter.get(), 0, nullptr));
    if (!thread) {
        result = LastErrorResult();
        return true;
    }
    parameter.release();  // the worker's now
    if (::WaitForSingleObject(build->done.Get(), waitMs) != WAIT_OBJECT_0) return false;
    chain = std::move(build->chain);
    result = build->result;
    return true;
}

}  // namespace

HRESULT BuildServerChain(PCCERT_CONTEXT leaf, DWORD waitMs, UniqueChainContext& chain) {
    HRESULT result = E_FAIL;
    if (BuildWithin(leaf, CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL | CERT_CHAIN_DISABLE_AIA, waitMs, chain,
                    result))
        return result;
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

}  // namespace qor
