/*
 * Wraps libsodium's Ed25519 signing and gives keys and signatures their text forms. Public keys
 * and signatures are plain base64, while the secret key text adds a header line and, on reading, a
 * check of its public half. A SecretKey becomes valid through GenerateKeyPair or
 * ParseSecretKeyText, and SecretKeyText and SignBytes refuse one that is not. The functions that
 * generate, read, sign or verify first make sure libsodium is initialised.
 */
#include "foundation/manifest/ReleaseKey.h"

#include <sodium.h>

#include <cstring>

namespace qor {
namespace {

constexpr char kSecretKeyHeader[] = "qor-release-secret-key ed25519\n";

// The static runs sodium_init once, even with several threads arriving together, and keeps the
// outcome: a failure stands for the rest of the process. sodium_init returns 1 when already
// initialised, hence >= 0.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string ToBase64(const uint8_t* bytes, size_t size) {
    // The macro's length includes the terminating NUL that sodium_bin2base64 writes: 32 bytes give
    // 45 here, and the resize below trims the text to 44 characters.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&text[0], text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Exactly `size` bytes in canonical padded base64, nothing else on the text.
bool FromBase64(const std::string& text, uint8_t* bytes, size_t size) {
    // The exact length is checked before decoding, so 32 bytes need 44 characters and a text
    // without its padding is refused.
    if (text.size() != sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL) - 1) return false;
    size_t got = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes, size, text.data(), text.size(), nullptr, &got, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return got == size && end == text.data() + text.size();
}

std::string Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return text.substr(a, b - a);
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes_, sizeof bytes_); }

PublicKey SecretKey::Public() const {
    PublicKey key;
    // The public key is the second half of the 64 secret bytes, so it is copied rather than
    // computed. Check Valid() first: an unfilled key yields 32 zero bytes.
    std::memcpy(key.bytes.data(), bytes_ + (kSecretKeyBytes - kPublicKeyBytes), kPublicKeyBytes);
    return key;
}

std::string PublicKeyText(const PublicKey& key) { return ToBase64(key.bytes.data(), key.bytes.size()); }

bool ParsePublicKeyText(const std::string& text, PublicKey* key) {
    PublicKey parsed;
    if (!FromBase64(text, parsed.bytes.data(), parsed.bytes.size())) return false;
    *key = parsed;
    return true;
}

// Splits at ";" and stops at the first bad part, leaving `keys` untouched. For "A; ;B", with A and
// B valid keys, the blank part is skipped and two keys result. An empty `bad` after a failure
// means no key was given; duplicates are kept.
bool ParsePublicKeyList(const std::string& text, std::vector<PublicKey>* keys, std::string* bad) {
    std::vector<PublicKey> parsed;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        const std::string part =
            Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!part.empty()) {
            PublicKey key;
            if (!ParsePublicKeyText(part, &key)) {
                if (bad) *bad = part;
                return false;
            }
            parsed.push_back(key);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parsed.empty()) {
        if (bad) bad->clear();
        return false;
    }
    *keys = parsed;
    return true;
}

std::vector<PublicKey> DistinctKeys(const std::vector<PublicKey>& keys) {
    std::vector<PublicKey> distinct;
    for (const PublicKey& key : keys) {
        bool seen = false;
        for (const PublicKey& other : distinct) seen = seen || other == key;
        if (!seen) distinct.push_back(key);
    }
    return distinct;
}

std::string SignatureText(const Signature& signature) { return ToBase64(signature.data(), signature.size()); }

// Decodes straight into the caller's array, so its contents must not be used after a false result.
bool ParseSignatureText(const std::string& text, Signature* signature) {
    return FromBase64(text, signature->data(), signature->size());
}

bool GenerateKeyPair(SecretKey* secret) {
    if (!SodiumReady()) return false;
    uint8_t pk[crypto_sign_PUBLICKEYBYTES];
    // The separate public key is dropped because libsodium also stores it in the last 32 bytes of
    // the secret key.
    if (crypto_sign_keypair(pk, secret->bytes_) != 0) return false;
    secret->valid_ = true;
    return true;
}

bool SecretKeyText(const SecretKey& secret, std::string* text) {
    if (!secret.valid_) return false;
    std::string encoded = ToBase64(secret.bytes_, sizeof secret.bytes_);
    // Built in place with room reserved, so no partial copy of the key is left in freed memory.
    SecureWipe(text);
    text->reserve(sizeof kSecretKeyHeader + encoded.size() + 1);
    text->append(kSecretKeyHeader).append(encoded).append("\n");
    SecureWipe(&encoded);
    return true;
}

bool ParseSecretKeyText(const std::string& text, SecretKey* secret) {
    if (!SodiumReady()) return false;
    const size_t header = sizeof kSecretKeyHeader - 1;
    if (text.compare(0, header, kSecretKeyHeader) != 0) return false;
    std::string body = text.substr(header);
    // The last line may end in "\n", "\r\n" or nothing. The header line has no such leeway: it
    // must end in a bare "\n".
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (!body.empty() && body.back() == '\r') body.pop_back();
    uint8_t bytes[kSecretKeyBytes];
    const bool decoded = FromBase64(body, bytes, sizeof bytes);
    SecureWipe(&body);
    bool ok = false;
    if (decoded) {
        // The stored public half must be the one the seed gives.
        uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        // Regenerates the pair from the first 32 bytes, the seed, and compares all 64 in constant
        // time. The caller's key is filled only after this match.
        ok = crypto_sign_seed_keypair(pk, sk, bytes) == 0 && sodium_memcmp(sk, bytes, sizeof sk) == 0;
        sodium_memzero(sk, sizeof sk);
    }
    if (ok) {
        std::memcpy(secret->bytes_, bytes, sizeof bytes);
        secret->valid_ = true;
    }
    sodium_memzero(bytes, sizeof bytes);
    return ok;
}

bool SignBytes(const SecretKey& secret, const std::string& bytes, Signature* signature) {
    if (!secret.valid_ || !SodiumReady()) return false;
    return crypto_sign_detached(signature->data(), nullptr,
                                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                secret.bytes_) == 0;
}

bool VerifyBytes(const PublicKey& key, const std::string& bytes, const Signature& signature) {
    if (!SodiumReady()) return false;
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), key.bytes.data()) == 0;
}

// Covers the current size() bytes, so wipe a text before shortening it. The empty check avoids
// taking the address of a first character that is not there.
void SecureWipe(std::string* text) {
    if (!text->empty()) sodium_memzero(&(*text)[0], text->size());
    text->clear();
}

}  // namespace qor
