/*
 * Creates the files of a release key pair and reads keys back from files or the command line.
 * WriteKeyPairFiles makes the key, then writes the secret file under an OwnerOnlyDescriptor, and
 * only then the public file. The two readers share a small size limit and leave the parsing to the
 * key functions.
 */
#include "tools/qorpub/ReleaseKeyFiles.h"

#include <windows.h>

#include <vector>

#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"

namespace qor {
namespace {

// Reads the thread's last error, so it must run before any other system call can change it,
// including the clean-up after a failure.
std::wstring SystemError(const wchar_t* what, const std::wstring& path) {
    return std::wstring(what) + L" " + path + L" (error " + std::to_wstring(::GetLastError()) + L")";
}

// A security descriptor that gives the current user full control of the file and nobody else
// anything, and takes nothing from the folder.
class OwnerOnlyDescriptor {
public:
    bool Make() {
        UniqueKernelHandle token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
        // The first query has no buffer and is expected to fail. It only reports how many bytes
        // the user's SID needs.
        DWORD size = 0;
        ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, user_.data(), size, &size))
            return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so the sum leaves
        // four to spare: a 28-byte SID gives 8 + 12 + 28 = 48, where 44 would do.
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
        ACL* acl = reinterpret_cast<ACL*>(acl_.data());
        return ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
               ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
               ::SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) &&
               ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
               ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    // The result points into this object, which therefore has to live until CreateFileW has
    // returned.
    SECURITY_ATTRIBUTES* Attributes() {
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }

private:
    // The descriptor stores pointers into these two buffers, not copies. Resizing them after Make,
    // or using a copied object once the first is gone, would leave it pointing at freed memory.
    std::vector<BYTE> user_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// A short write counts as failure, and the flush makes sure the bytes have left the system's cache
// before success is reported.
bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && ::FlushFileBuffers(file);
}

}  // namespace

bool WriteKeyPairFiles(const std::wstring& secretPath, const std::wstring& publicPath, PublicKey* publicKey,
                       std::wstring* error) {
    // Checked before a key is made, so the usual mistake of naming an existing file costs nothing.
    // CREATE_NEW below still has the final say.
    if (::GetFileAttributesW(publicPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        *error = L"will not replace an existing file: " + publicPath;
        return false;
    }
    SecretKey key;
    if (!GenerateKeyPair(&key)) {
        *error = L"the system gave no random numbers for a new key";
        return false;
    }
    OwnerOnlyDescriptor descriptor;
    if (!descriptor.Make()) {
        *error = L"cannot describe a file for the current user only (error " +
                 std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    std::string text;
    if (!SecretKeyText(key, &text)) return false;
    {
        // The descriptor is applied as the file is created, so there is no moment when the
        // folder's wider rights hold for it. Share mode 0 keeps others from opening it during the
        // write.
        UniqueFile file(::CreateFileW(secretPath.c_str(), GENERIC_WRITE, 0, descriptor.Attributes(),
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            *error = ::GetLastError() == ERROR_FILE_EXISTS
                         ? L"will not replace an existing file: " + secretPath
                         : SystemError(L"cannot create", secretPath);
            SecureWipe(&text);
            return false;
        }
        const bool written = WriteAll(file.Get(), text);
        // Wiped before the result is looked at, so that success and failure are both covered.
        SecureWipe(&text);
        if (!written) {
            *error = SystemError(L"cannot write", secretPath);
            // The handle was opened without sharing, so DeleteFileW can succeed only after it is
            // closed.
            file.Reset();
            ::DeleteFileW(secretPath.c_str());
            return false;
        }
    }
    *publicKey = key.Public();
    UniqueFile file(::CreateFileW(publicPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !WriteAll(file.Get(), PublicKeyText(*publicKey) + "\n")) {
        *error = SystemError(L"cannot write", publicPath);
        file.Reset();
        ::DeleteFileW(publicPath.c_str());
        ::DeleteFileW(secretPath.c_str());
        return false;
    }
    return true;
}

bool ReadSecretKeyFile(const std::wstring& path, SecretKey* key, std::wstring* error) {
    std::string text;
    if (!ReadWholeFile(path, 4096, &text)) {
        *error = SystemError(L"cannot read the secret key file", path);
        return false;
    }
    const bool ok = ParseSecretKeyText(text, key);
    SecureWipe(&text);
    if (!ok) *error = L"not a release secret key file, or a damaged one: " + path;
    return ok;
}

bool ReadPublicKeyArgument(const std::wstring& argument, PublicKey* key) {
    // Key text is tried first, so a file whose name is itself a valid key text is never opened.
    if (ParsePublicKeyText(ToUtf8(argument), key)) return true;
    std::string text;
    if (!ReadWholeFile(argument, 4096, &text)) return false;
    // Without a line ending, find_first_of gives npos and substr takes the whole text. With
    // "KEY\r\n" it gives 3, leaving "KEY".
    const size_t end = text.find_first_of("\r\n");
    return ParsePublicKeyText(text.substr(0, end), key);
}

}  // namespace qor
