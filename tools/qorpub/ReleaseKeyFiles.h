// The release key's files on the release engineer's machine. The secret key file is made for its
// owner only (a protected DACL granting the current user alone) and its bytes are wiped from memory
// once used; nothing here prints or logs the key.
#pragma once
#include <string>

#include "foundation/manifest/ReleaseKey.h"

namespace qor {

// Makes a new key pair: the secret key file (never over an existing file) and the public key file
// (one line of base64). On failure nothing of the secret key is left on disk.
bool WriteKeyPairFiles(const std::wstring& secretPath, const std::wstring& publicPath, PublicKey* publicKey,
                       std::wstring* error);

bool ReadSecretKeyFile(const std::wstring& path, SecretKey* key, std::wstring* error);

// A public key given as its base64 text or as the name of a file whose first line is that text.
bool ReadPublicKeyArgument(const std::wstring& argument, PublicKey* key);

}  // namespace qor
