#include "foundation/signing/CodeSigning.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/signing/MakerName.h"
#include "foundation/signing/TrustBinding.h"
#include "platform/AsciiFold.h"
#include "platform/TextConvert.h"

namespace qor {

namespace {

constexpr DWORD kSubjectChars = 1024;

// Lives until the process exits; holds the maker's name once the first check has run.
std::vector<std::string>& AcceptedSignerNames() {
    static std::vector<std::string> names;
    return names;
}

void AcceptSignerName(const char* name) {
    std::string lower(name);
    for (auto& c : lower) c = AsciiLower(c);
    for (const auto& known : AcceptedSignerNames())
        if (known == lower) return;  // both already folded
    AcceptedSignerNames().push_back(lower);
}

// The name test runs on the UTF-16 subject: in a double-byte code page a trail byte can look
// like an ASCII letter, and a byte-wise search could then match across a character.
bool NamesAcceptedSigner(std::wstring subject) {
    for (auto& c : subject) c = AsciiLower(c);
    for (const auto& name : AcceptedSignerNames()) {
        std::wstring wide(name.begin(), name.end());  // the names are ASCII
        if (!wide.empty() && subject.find(wide) != std::wstring::npos) return true;
    }
    return false;
}

// The first signer that has a signing certificate decides; empty when there is none.
std::wstring FirstSignerSubject(const TrustBinding& trust, HANDLE state) {
    CRYPT_PROVIDER_DATA* provider = trust.provDataFromStateData(state);
    if (!provider) return std::wstring();
    for (DWORD index = 0;; ++index) {
        CRYPT_PROVIDER_SGNR* signer = trust.getProvSignerFromChain(provider, index, FALSE, 0);
        if (!signer) return std::wstring();
        if (signer->csCertChain == 0) continue;
        CRYPT_PROVIDER_CERT* cert = trust.getProvCertFromChain(signer, 0);
        if (!cert || !cert->pCert || !cert->pCert->pCertInfo) continue;
        std::vector<wchar_t> buffer(kSubjectChars, L'\0');
        DWORD n = trust.certNameToStr(X509_ASN_ENCODING, &cert->pCert->pCertInfo->Subject,
                                      CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, buffer.data(),
                                      kSubjectChars);
        if (n <= 1) return std::wstring();
        return std::wstring(buffer.data(), n - 1);
    }
}

// Verifies the file's signature and reads the signer's subject, which must be there for success.
// The verification state is always closed again.
bool Verify(const TrustBinding& trust, const wchar_t* path, std::wstring* subject) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path;

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    bool ok = trust.verifyTrustEx(nullptr, &action, &data) == 0;
    if (ok) {
        *subject = FirstSignerSubject(trust, data.hWVTStateData);
        ok = !subject->empty();
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verifyTrustEx(nullptr, &action, &data);
    return ok;
}

}  // namespace

bool IsSignedByMaker(const wchar_t* path) {
    if (!path || !*path) return false;
    TrustBinding trust;
    if (!trust.Bind()) return false;
    AcceptSignerName(kMakerCompanyName);
    std::wstring subject;
    return Verify(trust, path, &subject) && NamesAcceptedSigner(subject);
}

bool IsSignedByMaker(const char* path) {
    if (!path) return false;
    bool converted = false;
    const std::wstring widePath = FromCodePage(CP_ACP, path, std::strlen(path), &converted);
    return converted && IsSignedByMaker(widePath.c_str());
}

}  // namespace qor
