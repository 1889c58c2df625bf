/*
 * Binds the trust services for one check: Bind loads both libraries through the replaceable
 * g_loader and fills the function pointers, and Clear undoes it. The binding ends up whole or
 * empty, which lets Bound test a single pointer.
 */
#include "foundation/signing/TrustBinding.h"

#include <string>

namespace qor {

namespace {

TrustLibraryLoader g_loader = &LoadTrustLibraryFromSystem;

template <typename Fn>
bool Lookup(HMODULE lib, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(lib, name)));
    return out != nullptr;
}

}  // namespace

HMODULE LoadTrustLibraryFromSystem(const wchar_t* fileName) {
    wchar_t dir[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written, so dir then holds no
    // usable path.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    std::wstring path(dir, n);
    if (path.back() != L'\\') path += L'\\';
    path += fileName;
    return ::LoadLibraryW(path.c_str());
}

TrustLibraryLoader SetTrustLibraryLoader(TrustLibraryLoader loader) {
    TrustLibraryLoader previous = g_loader;
    g_loader = loader ? loader : &LoadTrustLibraryFromSystem;
    return previous;
}

bool TrustBinding::Bind() {
    Clear();
    wintrust_.Reset(g_loader(L"wintrust.dll"));
    crypt32_.Reset(g_loader(L"Crypt32.dll"));
    // The handles are tested first because GetProcAddress with a null module would search the
    // program's own executable.
    bool ok = wintrust_ && crypt32_ && Lookup(wintrust_.Get(), "WinVerifyTrustEx", verifyTrustEx) &&
              Lookup(wintrust_.Get(), "WTHelperProvDataFromStateData", provDataFromStateData) &&
              Lookup(wintrust_.Get(), "WTHelperGetProvSignerFromChain", getProvSignerFromChain) &&
              Lookup(wintrust_.Get(), "WTHelperGetProvCertFromChain", getProvCertFromChain) &&
              Lookup(crypt32_.Get(), "CertNameToStrW", certNameToStr);
    // A late miss leaves verifyTrustEx set, and Bound would then report true.
    if (!ok) Clear();
    return ok;
}

void TrustBinding::Clear() {
    verifyTrustEx = nullptr;
    provDataFromStateData = nullptr;
    getProvSignerFromChain = nullptr;
    getProvCertFromChain = nullptr;
    certNameToStr = nullptr;
    wintrust_.Reset();
    crypt32_.Reset();
}

}  // namespace qor
