// Puts the test certificate authority into the machine's trusted roots, as an installer of a
// real deployment would, so signatures made by the test certificates chain to a trusted root.
//   install_test_root.exe root.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_test_root root.der\n");
        return 2;
    }
    HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the certificate (%lu)\n", ::GetLastError());
        return 1;
    }
    std::vector<BYTE> der(::GetFileSize(file, nullptr));
    DWORD read = 0;
    BOOL ok = ::ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &read, nullptr);
    ::CloseHandle(file);
    if (!ok || read != der.size() || der.empty()) return 1;

    HCERTSTORE store =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) {
        std::fprintf(stderr, "cannot open the trusted roots (%lu)\n", ::GetLastError());
        return 1;
    }
    ok = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                            nullptr);
    DWORD error = ::GetLastError();
    ::CertCloseStore(store, 0);
    if (!ok) {
        std::fprintf(stderr, "cannot add the certificate (%lu)\n", error);
        return 1;
    }
    return 0;
}
