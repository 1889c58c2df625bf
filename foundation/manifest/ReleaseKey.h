// Ed25519 release keys: the public key a client pins (one line of base64), the secret key a
// release engineer keeps offline, and detached signatures.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;  // seed followed by the public key
constexpr size_t kSignatureBytes = 64;

struct PublicKey {
    std::array<uint8_t, kPublicKeyBytes> bytes{};
    bool operator==(const PublicKey& other) const { return bytes == other.bytes; }
};
using Signature = std::array<uint8_t, kSignatureBytes>;

// The secret key lives only in this object's memory, which is wiped when it goes. No copies.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    bool Valid() const { return valid_; }
    PublicKey Public() const;

private:
    friend bool GenerateKeyPair(SecretKey* secret);
    friend bool ParseSecretKeyText(const std::string& text, SecretKey* secret);
    friend bool SecretKeyText(const SecretKey& secret, std::string* text);
    friend bool SignBytes(const SecretKey& secret, const std::string& bytes, Signature* signature);

    uint8_t bytes_[kSecretKeyBytes] = {};
    bool valid_ = false;
};

// Standard base64 with padding (44 characters for a public key), nothing before or after.
std::string PublicKeyText(const PublicKey& key);
bool ParsePublicKeyText(const std::string& text, PublicKey* key);
// One or more keys separated by ";" (blanks around a key are ignored; empty parts are skipped).
// False when a part is not a key or no key is given; `bad` then holds the first offending part.
bool ParsePublicKeyList(const std::string& text, std::vector<PublicKey>* keys, std::string* bad = nullptr);

// The keys in their first order, each once.
std::vector<PublicKey> DistinctKeys(const std::vector<PublicKey>& keys);

std::string SignatureText(const Signature& signature);
bool ParseSignatureText(const std::string& text, Signature* signature);

bool GenerateKeyPair(SecretKey* secret);

// The secret key file's text: a first line naming the format, then the key in base64. The
// caller wipes `text` once written (SecureWipe). A key whose public half does not follow from its
// seed is refused, so a damaged file never signs.
bool SecretKeyText(const SecretKey& secret, std::string* text);
bool ParseSecretKeyText(const std::string& text, SecretKey* secret);

bool SignBytes(const SecretKey& secret, const std::string& bytes, Signature* signature);
bool VerifyBytes(const PublicKey& key, const std::string& bytes, const Signature& signature);

// Overwrites the bytes in a way the compiler does not drop, then empties the string.
void SecureWipe(std::string* text);

}  // namespace qor
