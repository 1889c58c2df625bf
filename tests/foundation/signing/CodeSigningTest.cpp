/*
 * Asks IsSignedByMaker about prepared variants of one sample library, through both its ANSI and
 * its wide overload, which must agree. Further tests cover null and empty paths, a path with
 * Chinese characters in the ANSI code page, and a system whose trust libraries are missing or lack
 * their functions. That last test swaps the library loader that later checks use as well, so it
 * has to put the previous one back after each round.
 */
#include "foundation/signing/CodeSigning.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/signing/TrustBinding.h"
#include "platform/TextConvert.h"
#include "tests/signing-ca/SignedFiles.h"
#include "tests/support/ScratchFolder.h"

namespace qortest {

namespace {

// The signed copies the "signing" fixture made of the sample library.
std::wstring SignedSample(const wchar_t* variant) { return qortest::Signed(L"signing_sample", variant); }

std::string Ansi(const std::wstring& path) { return qor::ToCodePage(CP_ACP, path.data(), path.size()); }

struct SignatureCase {
    const wchar_t* variant;
    bool byMaker;  // IsSignedByMaker, by an ANSI path and by a wide one
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, AcceptsOnlyIntactSignaturesOfTheMaker) {
    const SignatureCase& c = GetParam();
    std::wstring path = SignedSample(c.variant);
    // An absent file is refused too, so without this check a fixture that was never made would let
    // the cases expecting false pass untested. Only the "missing" variant is meant to have no
    // file.
    if (std::wstring(c.variant) != L"missing") {
        ASSERT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "fixture file missing";
    }
    EXPECT_EQ(qor::IsSignedByMaker(Ansi(path).c_str()), c.byMaker);
    EXPECT_EQ(qor::IsSignedByMaker(path.c_str()), c.byMaker);
}

// The second byte of the lookalike's first character, 0x76, is also the ASCII letter 'v'. A search
// byte by byte would find the maker's name starting in the middle of that character, so the name
// has to be compared by whole characters.
INSTANTIATE_TEST_SUITE_P(Variants, SignatureTest,
                         ::testing::Values(SignatureCase{L"unsigned", false},
                                           SignatureCase{L"maker", true},       // O=VeLmOrA ...
                                           SignatureCase{L"maker-cjk", true},   // O=北京VELMORA网络...
                                           SignatureCase{L"other", false},      // another company
                                           SignatureCase{L"lookalike", false},  // O=講elmora (D6 76 ...)
                                           SignatureCase{L"tampered", false},   // byte changed
                                           SignatureCase{L"missing", false}),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) {
                             std::string name = qor::ToUtf8(info.param.variant);
                             // Test names may hold only letters, digits and underscores, so
                             // "maker-cjk" becomes "maker_cjk".
                             for (auto& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(IsSignedByMaker, NullPathIsRefused) {
    // The casts pick the overload; a bare nullptr would fit both pointer types and not compile.
    EXPECT_FALSE(qor::IsSignedByMaker(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(qor::IsSignedByMaker(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(qor::IsSignedByMaker(""));
    EXPECT_FALSE(qor::IsSignedByMaker(L""));
}

// The path arrives in the ANSI code page: a folder named in Chinese (code page 936 here) works.
TEST(IsSignedByMaker, ReadsAnAnsiPathWithChineseFolderName) {
    // In a code page without these characters the conversion to ANSI would lose them, and the path
    // would no longer name the copy.
    if (::GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page";
    qortest::ScratchFolder dir(L"签名检查");
    const std::wstring copy = dir / L"crashmon.dll";
    ASSERT_TRUE(::CopyFileW(SignedSample(L"maker").c_str(), copy.c_str(), FALSE));
    EXPECT_TRUE(qor::IsSignedByMaker(Ansi(copy).c_str()));
}

HMODULE NoLibraries(const wchar_t*) { return nullptr; }
// Withholds one library and passes other names on to the real loader, so the failure comes from
// that library alone. The comparison ignores case, since module names on Windows do.
HMODULE NoWintrust(const wchar_t* name) {
    return lstrcmpiW(name, L"wintrust.dll") == 0 ? nullptr : qor::LoadTrustLibraryFromSystem(name);
}
// A library of that name exists but lacks the entry points.
HMODULE WrongWintrust(const wchar_t* name) {
    // The loader returns a valid module here, so the failure must be noticed when the functions
    // are looked up and not when the library is loaded.
    return qor::LoadTrustLibraryFromSystem(lstrcmpiW(name, L"wintrust.dll") == 0 ? L"version.dll" : name);
}
HMODULE NoCrypt32(const wchar_t* name) {
    return lstrcmpiW(name, L"Crypt32.dll") == 0 ? nullptr : qor::LoadTrustLibraryFromSystem(name);
}

TEST(IsSignedByMaker, FailsWhereTheTrustServicesAreMissing) {
    const std::string maker = Ansi(SignedSample(L"maker"));
    for (qor::TrustLibraryLoader loader : {&NoLibraries, &NoWintrust, &WrongWintrust, &NoCrypt32}) {
        // The checks up to the restore are EXPECT, not ASSERT: a fatal failure would leave the
        // test with the failing loader still installed.
        qor::TrustLibraryLoader previous = qor::SetTrustLibraryLoader(loader);
        EXPECT_FALSE(qor::IsSignedByMaker(maker.c_str()));
        EXPECT_FALSE(qor::IsSignedByMaker(SignedSample(L"maker").c_str()));
        qor::SetTrustLibraryLoader(previous);
    }
    // Nothing of a failed binding lingers into the next check.
    EXPECT_TRUE(qor::IsSignedByMaker(maker.c_str()));
}

}  // namespace

}  // namespace qortest
