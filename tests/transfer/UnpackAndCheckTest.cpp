// Fixtures and expected values come from make_fixtures.py (Python's zlib and hashlib).
#include <gtest/gtest.h>

#include "tests/transfer/TransferTestSupport.h"
#include "transfer/FileCheck.h"
#include "transfer/UnpackFile.h"

namespace qortest {

// Unpacks a stream that the tested code did not produce and compares every byte with the raw
// fixture. The comparison sits in EXPECT_TRUE, so a mismatch does not print megabytes of binary
// data.
TEST(UnpackFile, UnpacksAStreamFromAnotherZlibLargerThanTheFirstCapacities) {
    ScratchFolder dir(L"unpack-3m");
    std::wstring out = dir / L"out.bin";
    ASSERT_TRUE(qor::UnpackFile(TransferFixturePath(L"unpack3m.z").c_str(), out.c_str()));
    std::string expected = ReadFileBytes(TransferFixturePath(L"unpack3m.raw"));
    // Guards the fixture itself: a missing or short raw file fails here, before the comparison
    // could mislead.
    ASSERT_EQ(3u * 1024 * 1024, expected.size());
    EXPECT_TRUE(ReadFileBytes(out) == expected);
    EXPECT_TRUE(FileExists(TransferFixturePath(L"unpack3m.z")));  // the source stays
}

// The limit is inclusive. 64 MiB is 67108864 bytes, which fits in the low half of the size, so the
// high half is not needed.
TEST(UnpackFile, AcceptsExactly64MiB) {
    ScratchFolder dir(L"unpack-64m");
    std::wstring out = dir / L"out.bin";
    ASSERT_TRUE(qor::UnpackFile(TransferFixturePath(L"unpack64m.z").c_str(), out.c_str()));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(::GetFileAttributesExW(out.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(qor::kMaxUnpackedSize, data.nFileSizeLow);
}

// Each bad source is tried against two destinations: one that does not exist and must not appear,
// and one that exists and must keep its contents.
TEST(UnpackFile, FailuresCreateNothingAndLeaveAnExistingDestination) {
    ScratchFolder dir(L"unpack-fail");
    std::wstring fresh = dir / L"fresh.bin";
    std::wstring existing = dir / L"existing.bin";
    WriteFileBytes(existing, "keep me");
    const wchar_t* sources[] = {L"unpack70m.z", L"notzlib.bin", L"truncated.z", L"empty.bin",
                                L"no-such-file.z"};
    for (const wchar_t* name : sources) {
        std::wstring source = TransferFixturePath(name);
        EXPECT_FALSE(qor::UnpackFile(source.c_str(), fresh.c_str()));
        EXPECT_FALSE(FileExists(fresh));
        EXPECT_FALSE(qor::UnpackFile(source.c_str(), existing.c_str()));
        EXPECT_EQ("keep me", ReadFileBytes(existing));
    }
    // From here the source is valid, so the failures below can come only from the null argument or
    // the destination.
    std::wstring good = TransferFixturePath(L"unpack3m.z");
    EXPECT_FALSE(qor::UnpackFile(nullptr, fresh.c_str()));
    EXPECT_FALSE(qor::UnpackFile(good.c_str(), nullptr));
    // A destination that cannot be written (a folder).
    EXPECT_FALSE(qor::UnpackFile(good.c_str(), dir.Path().c_str()));
}

// The name passed in is part of the check, not the name of the file on disk: empty.bin gives
// different values for different names. A null name counts the same as an empty one.
TEST(ComputeFileCheck, MatchesAnIndependentMd5) {
    auto expected = ExpectedValues();
    ASSERT_FALSE(expected.empty()) << "fixture values missing";
    struct Case {
        const wchar_t* file;
        const wchar_t* name;
        const char* key;
    } cases[] = {
        {L"empty.bin", L"", "md5_of_md5_empty"},
        {L"empty.bin", nullptr, "md5_of_md5_empty"},
        {L"empty.bin", L"qor.dll", "check_empty_qor.dll"},
        {L"empty.bin", L"QOR.Dll", "check_empty_qor.dll"},  // ASCII letters fold
        {L"sample.bin", L"a.dat", "check_sample_a.dat"},
        {L"sample.bin", L"A.DAT", "check_sample_a.dat"},
        {L"sample.bin", L"", "check_sample_none"},
        // Two characters of two bytes each in code page 936: the text is cut to its UTF-16 length.
        {L"empty.bin", L"\u4e2d\u6587.dll", "check_empty_cjk"},
        {L"empty.bin", L"\u4e2d\u6587.DLL", "check_empty_cjk"},
    };
    for (const Case& c : cases) {
        // The starting text exposes a call that reports success without setting the value.
        std::wstring check = L"untouched";
        ASSERT_TRUE(qor::ComputeFileCheck(TransferFixturePath(c.file), c.name, check)) << c.key;
        EXPECT_EQ(expected[c.key], std::string(check.begin(), check.end())) << c.key;
    }
    // Shows that the cut matters. The CJK name has 6 UTF-16 units but 2 * 2 + 4 = 8 bytes in code
    // page 936, so the cut drops the last two bytes; were both fixture values equal, the cases
    // above could not tell the two ways apart.
    EXPECT_NE(expected["check_empty_cjk"], expected["check_empty_cjk_uncut"]);
    EXPECT_NE(expected["md5_of_md5_empty"], expected["check_empty_qor.dll"]);
}

// A failure must leave the caller's string as it was, so a caller may keep an earlier value in it.
TEST(ComputeFileCheck, FileThatCannotBeOpenedFailsAndLeavesTheValue) {
    ScratchFolder dir(L"check-missing");
    std::wstring check = L"untouched";
    EXPECT_FALSE(qor::ComputeFileCheck(dir / L"missing.bin", L"missing.bin", check));
    EXPECT_EQ(L"untouched", check);
    EXPECT_FALSE(qor::ComputeFileCheck(dir.Path(), L"", check));  // a folder cannot be read as a file
}

}  // namespace qortest
