// The download target that unpacks a zlib stream while it arrives. Bodies are fed as HttpTransfer
// would, in blocks; fixtures and expected values come from make_fixtures.py (Python's zlib).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "foundation/progress/ProgressState.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/InflatingWebFile.h"
#include "transfer/UnpackFile.h"

namespace qortest {

namespace {

std::string Fixture(const wchar_t* name) { return ReadFileBytes(TransferFixturePath(name)); }

// What the target answered while a body was fed to it.
struct Fed {
    size_t accepted = 0;  // bytes of the body before the first refused block
    bool refused = false;
};

Fed Feed(qor::CInflatingWebFile& file, const std::string& body, size_t block) {
    Fed fed;
    EXPECT_EQ(S_OK, file.Open());
    for (size_t at = 0; at < body.size(); at += block) {
        const uint32_t size = static_cast<uint32_t>(std::min(block, body.size() - at));
        if (FAILED(file.Write(body.data() + at, size))) {
            fed.refused = true;
            break;
        }
        fed.accepted = at + size;
    }
    file.Close();
    return fed;
}

}  // namespace

// However the body is cut into blocks, and whatever follows the end of the stream, the file is
// the stream's content and its check value and digest are those of the content.
TEST(InflatingWebFile, UnpacksTheStreamInAnyBlocksAndKnowsItsCheckAndDigest) {
    ScratchFolder dir(L"inflating");
    auto expected = ExpectedValues();
    const std::string packed = Fixture(L"mixed.z"), content = Fixture(L"mixed.bin");
    ASSERT_FALSE(packed.empty());
    struct Case {
        size_t block;
        std::string trailing;
    } cases[] = {
        {1, ""},
        {7, ""},
        {4096, ""},
        {256 * 1024, ""},
        {packed.size(), ""},
        {4096, "<html>more after the stream</html>"},
        {1, std::string(5000, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.block) + " bytes a block, " + std::to_string(c.trailing.size()) +
                     " after the stream");
        qor::CInflatingWebFile file;
        file.path = dir / L"m.dat";
        file.withSha256 = true;
        const Fed fed = Feed(file, packed + c.trailing, c.block);
        EXPECT_FALSE(fed.refused);
        EXPECT_TRUE(file.Complete());
        EXPECT_FALSE(file.BadData());
        EXPECT_TRUE(ReadFileBytes(file.path) == content);
        std::wstring check;
        ASSERT_TRUE(file.CheckValue(L"m.dat", &check));
        EXPECT_EQ(expected["check_mixed_m.dat"], qor::ToUtf8(check));
        qor::Sha256Digest digest;
        uint64_t size = 0;
        ASSERT_TRUE(file.Content(&digest, &size));
        EXPECT_EQ(expected["sha256_mixed"], qor::Sha256Hex(digest));
        EXPECT_EQ(content.size(), size);
    }
}

// A body that is not the file: every case leaves the target without a check value, and the ones
// that could go on for ever are refused while they arrive instead of read to their end.
TEST(InflatingWebFile, WhatIsNotTheFileHasNoCheckAndLongBodiesAreRefusedEarly) {
    ScratchFolder dir(L"inflating-bad");
    const std::string past = Fixture(L"unpack70m.z"), exact = Fixture(L"unpack64m.z");
    const std::string notZlib = Fixture(L"notzlib.bin"), truncated = Fixture(L"truncated.z");
    const std::string mixed = Fixture(L"mixed.z");
    ASSERT_FALSE(past.empty());
    struct Case {
        const char* label;
        std::string body;
        bool refused;   // some block was refused (the transfer would end with 23)
        bool badData;   // and it is known not to be the file
        bool complete;  // the stream came to its end
    } cases[] = {
        {"unpacks to exactly the limit", exact, false, false, true},
        {"unpacks past the limit, more to come", past + std::string(2 * 1024 * 1024, '\0'), true, true,
         false},
        {"an error page", notZlib, false, true, false},
        {"an endless error page", std::string(3 * 1024 * 1024, 'x'), true, true, false},
        {"a stream cut short", truncated, false, false, false},
        {"an empty body", "", false, false, false},
        {"a stream followed by more than an error page", mixed + std::string(4 * 1024 * 1024, 'x'), true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qor::CInflatingWebFile file;
        file.path = dir / L"bad.dat";
        const Fed fed = Feed(file, c.body, 16 * 1024);
        EXPECT_EQ(c.refused, fed.refused);
        EXPECT_EQ(c.badData, file.BadData());
        EXPECT_EQ(c.complete, file.Complete());
        std::wstring check;
        EXPECT_EQ(c.complete, file.CheckValue(L"bad.dat", &check));
        if (c.refused) {
            // Refused where it went wrong, long before the end of the body.
            EXPECT_LT(fed.accepted, c.body.size() / 2);
        }
        EXPECT_LE(ReadFileBytes(file.path).size(), qor::kMaxUnpackedSize);
    }
}

TEST(InflatingWebFile, OpenMakesFoldersOnDemandAndStartsAfresh) {
    ScratchFolder dir(L"inflating-open");
    const std::string packed = Fixture(L"mixed.z");
    qor::CInflatingWebFile file;
    file.path = dir / L"a\\b\\m.dat";
    Feed(file, "not a stream", 4);
    EXPECT_TRUE(file.BadData());
    // The same target again: a new stream, the file replaced.
    Feed(file, packed, 64 * 1024);
    EXPECT_TRUE(file.Complete());
    EXPECT_TRUE(ReadFileBytes(file.path) == Fixture(L"mixed.bin"));

    // A file that cannot be made refuses every block as a failed write, not as bad data.
    qor::CInflatingWebFile blocked;
    blocked.path = dir.Path();
    EXPECT_TRUE(FAILED(blocked.Open()));
    EXPECT_TRUE(FAILED(blocked.Write(packed.data(), 100)));
    EXPECT_FALSE(blocked.BadData());
    EXPECT_FALSE(blocked.Complete());
}

TEST(InflatingWebFile, CancelFlagFailsWritesAndProgress) {
    ScratchFolder dir(L"inflating-cancel");
    const std::string packed = Fixture(L"mixed.z");
    std::atomic<bool> cancel{false};
    qor::ProgressState root;
    qor::CInflatingWebFile file;
    file.path = dir / L"m.dat";
    file.progress = &root;
    file.cancelFlag = &cancel;
    ASSERT_EQ(S_OK, file.Open());
    EXPECT_EQ(S_OK, file.Write(packed.data(), 1000));
    EXPECT_EQ(S_OK, file.SetProgress(0.5));
    EXPECT_DOUBLE_EQ(0.5, root.Fraction());
    cancel = true;
    EXPECT_EQ(E_FAIL, file.Write(packed.data() + 1000, 1000));
    EXPECT_EQ(E_FAIL, file.SetProgress(0.75));
    EXPECT_DOUBLE_EQ(0.5, root.Fraction());
}

}  // namespace qortest
