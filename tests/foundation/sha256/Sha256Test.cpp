/*
 * Compares the ways to get a SHA-256 digest, from bytes in memory, from a file and from a stream
 * fed in pieces, and checks how strictly its hex text is parsed. Known digests anchor the
 * in-memory path, which then serves as the reference for the others.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/sha256/Sha256.h"

namespace qortest {

namespace {

std::string Sha256HexOf(const std::string& bytes) { return qor::Sha256Hex(qor::Sha256OfBytes(bytes)); }

TEST(Sha256, KnownDigestsOfBytesAndFilesAgree) {
    EXPECT_EQ(Sha256HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // A file longer than one read chunk, streamed, gives the digest of its bytes and its size.
    std::string big(200000, '\0');
    // 7 * i alone would repeat every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 but
    // byte 256 is 1. Chunks read twice or out of order would therefore change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    const std::wstring path = L"sha256_probe.bin";
    // Share mode 0 bars any other open of the file, so the handle must be closed before
    // Sha256OfFile reads it.
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(f, big.data(), static_cast<DWORD>(big.size()), &put, nullptr));
    ::CloseHandle(f);
    qor::Sha256Digest digest{};
    uint64_t size = 0;
    ASSERT_TRUE(qor::Sha256OfFile(path, &digest, &size));
    EXPECT_EQ(qor::Sha256Hex(digest), Sha256HexOf(big));
    EXPECT_EQ(size, big.size());

    qor::Sha256Stream stream;
    // 1000 bytes are 15 blocks of 64 and 40 bytes over, so the stream must carry a partial block
    // into the next Update.
    stream.Update(big.data(), 1000);
    stream.Update(big.data() + 1000, big.size() - 1000);
    EXPECT_EQ(stream.Final(), digest);
    ::DeleteFileW(path.c_str());
    EXPECT_FALSE(qor::Sha256OfFile(path, &digest, &size));
}

TEST(Sha256, HexTextIsExactlySixtyFourLowerCaseDigits) {
    const std::string good = Sha256HexOf("abc");
    qor::Sha256Digest digest{};
    EXPECT_TRUE(qor::ParseSha256Hex(good, &digest));
    EXPECT_EQ(qor::Sha256Hex(digest), good);
    std::string upper = good;
    // The digest of "abc" starts with 'b', so the value stays the same and only the case is wrong.
    upper[0] = 'B';
    for (const std::string& bad : {upper, good.substr(1), good + "0", std::string(64, 'g'), std::string()})
        EXPECT_FALSE(qor::ParseSha256Hex(bad, &digest)) << bad;
}

}  // namespace

}  // namespace qortest
