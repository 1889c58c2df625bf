// The system's trust services, bound at run time so the program still starts where they are
// missing (a check then fails instead of the process failing to load).
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include "platform/UniqueHandle.h"

namespace qor {

// Loads one of the trust libraries by its bare file name ("wintrust.dll", "Crypt32.dll").
using TrustLibraryLoader = HMODULE (*)(const wchar_t* fileName);

// The default loader takes the libraries from the system folder only, never from the program's
// folder or the current directory, where a planted copy could answer every check with success.
HMODULE LoadTrustLibraryFromSystem(const wchar_t* fileName);

// Replaces the loader (tests simulate a system without the trust services); returns the previous
// one. Passing null restores the default.
TrustLibraryLoader SetTrustLibraryLoader(TrustLibraryLoader loader);

// The libraries and entry points of one check; everything is released when the binding goes.
class TrustBinding {
public:
    using WinVerifyTrustExFn = HRESULT(WINAPI*)(HWND, GUID*, WINTRUST_DATA*);
    using ProvDataFromStateDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
    using GetProvSignerFromChainFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
    using GetProvCertFromChainFn = CRYPT_PROVIDER_CERT*(WINAPI*)(CRYPT_PROVIDER_SGNR*, DWORD);
    using CertNameToStrWFn = DWORD(WINAPI*)(DWORD, PCERT_NAME_BLOB, DWORD, LPWSTR, DWORD);

    TrustBinding() = default;
    TrustBinding(const TrustBinding&) = delete;
    TrustBinding& operator=(const TrustBinding&) = delete;

    // Loads both libraries and looks up every entry point; on any miss releases what it had and
    // answers false, leaving the binding empty.
    bool Bind();
    void Clear();
    bool Bound() const { return verifyTrustEx != nullptr; }

    WinVerifyTrustExFn verifyTrustEx = nullptr;
    ProvDataFromStateDataFn provDataFromStateData = nullptr;
    GetProvSignerFromChainFn getProvSignerFromChain = nullptr;
    GetProvCertFromChainFn getProvCertFromChain = nullptr;
    CertNameToStrWFn certNameToStr = nullptr;

private:
    UniqueLibrary wintrust_;
    UniqueLibrary crypt32_;
};

}  // namespace qor
