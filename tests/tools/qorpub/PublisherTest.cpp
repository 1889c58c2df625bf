/*
 * Publishes a small source tree in-process with qor::PublishChannel and reads the result back as a
 * client would. The fixture lays out three files under a folder named after the running test, and
 * the tests unpack the written index, look up its keys and compare them with check values computed
 * from the source files. One test covers a single index, one the split into an index per top
 * folder, and one the point where a server folder starts to spread its streams over sub-folders.
 */
#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "foundation/ini/IniDocument.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/FileCheck.h"
#include "transfer/UnpackFile.h"

namespace qortest {

namespace {

class Publisher : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = ExeFolder() + L"pub_" +
                qor::FromAnsi(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since TearDown did not run then.
        RemoveTree(root_);
        WriteWithFolders(root_ + L"\\src\\mod\\plain.txt", "123456789");
        // CopyFileW makes no folders, so x86 has to exist before the copy. The path ends in the
        // file's name because only the folders above it are made.
        MakeFolders(root_ + L"\\src\\mod\\x86\\v.dll");
        ASSERT_TRUE(::CopyFileW(FixturePath(L"ver_2_0_0_1.dll").c_str(),
                                (root_ + L"\\src\\mod\\x86\\v.dll").c_str(), FALSE));
        WriteWithFolders(root_ + L"\\src\\top.txt", "top");
    }
    void TearDown() override { RemoveTree(root_); }

    // Ends in a backslash, so callers append file names directly. The last folder is the channel
    // name given in PublishOptions.
    std::wstring Channel() const { return root_ + L"\\out\\dravo\\2011\\addval\\pc\\"; }
    // Unpacks a published index and reads it as the engine does.
    void Load(const std::wstring& dat, ZUIni::Document& doc) {
        // The split test loads two indexes through this one file, so the second unpack replaces
        // the first text.
        std::wstring text = root_ + L"\\index.txt";
        ASSERT_TRUE(qor::UnpackFile(dat.c_str(), text.c_str())) << qor::ToUtf8(dat);
        ASSERT_EQ(doc.LoadFile(text), S_OK);
    }
    // The name goes in apart from the path, so a file unpacked as sub.txt can still be checked
    // under its published name, index.txt.
    std::wstring Check(const std::wstring& path, const wchar_t* name) {
        std::wstring check;
        qor::ComputeFileCheck(path, name, check);
        return check;
    }
    std::wstring root_;
};

}  // namespace

TEST_F(Publisher, LeafIndexListsEveryFileWithItsKeysAndPackedBlob) {
    qor::PublishOptions options{root_ + L"\\src", L"pc", root_ + L"\\out", false};
    qor::PublishResult result = qor::PublishChannel(options);
    ASSERT_TRUE(result.ok) << qor::ToUtf8(result.error);
    EXPECT_EQ(result.files, 3u);

    ZUIni::Document doc;
    Load(Channel() + L"indexpc.dat", doc);
    ASSERT_FALSE(doc.HasSection(L"info"));
    // Looks sections up by file name, so the test does not depend on their order. Two sections
    // with one FN would collapse into one entry and fail the count of 3.
    std::map<std::wstring, ZUIni::SectionHandle> byName;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        byName[doc.Section(it).Key(L"FN").GetString()] = doc.Section(it);
    ASSERT_EQ(byName.size(), 3u);

    ZUIni::SectionHandle plain = byName[L"plain.txt"];
    EXPECT_EQ(plain.Key(L"LP").GetString(), L"mod");
    // This number belongs to the exact text SetUp writes; changing that text means changing it and
    // the FS of 9 bytes too.
    EXPECT_EQ(plain.Key(L"C").GetNumber(), 3421780262ul);
    EXPECT_EQ(plain.Key(L"CV").GetNumber(), 3ul);
    EXPECT_EQ(plain.Key(L"FS").GetNumber(), 9ul);
    EXPECT_FALSE(plain.HasKey(L"Ver"));
    const std::wstring sfn = plain.Key(L"SFN").GetString();
    EXPECT_EQ(sfn, Check(root_ + L"\\src\\mod\\plain.txt", L"plain.txt"));
    // The blob named by the check value unpacks to the file, and SFS is its size.
    ASSERT_TRUE(qor::UnpackFile((Channel() + sfn).c_str(), (root_ + L"\\blob.out").c_str()));
    EXPECT_EQ(ReadFileBytes(root_ + L"\\blob.out"), "123456789");
    EXPECT_EQ(plain.Key(L"SFS").GetNumber(), ReadFileBytes(Channel() + sfn).size());

    ZUIni::SectionHandle v = byName[L"v.dll"];
    EXPECT_EQ(v.Key(L"LP").GetString(), L"mod\\x86");
    EXPECT_EQ(v.Key(L"CV").GetNumber(), 0ul);
    EXPECT_EQ(v.Key(L"Ver").GetString(), L"2.0.0.1");
    // A file directly in the source root has no LP key at all, not an empty one.
    EXPECT_FALSE(byName[L"top.txt"].HasKey(L"LP"));
}

TEST_F(Publisher, SplitWritesOneSubIndexPerFolderNamedByItsCheckValue) {
    qor::PublishOptions options{root_ + L"\\src", L"pc", root_ + L"\\out", true};
    qor::PublishResult result = qor::PublishChannel(options);
    ASSERT_TRUE(result.ok) << qor::ToUtf8(result.error);
    // The top index, one for "_root" (top.txt) and one for "mod". The nested x86 folder gets none:
    // v.dll is listed in the index of "mod", which therefore has two sections.
    EXPECT_EQ(result.indexes, 3u);

    ZUIni::Document top;
    Load(Channel() + L"indexpc.dat", top);
    ZUIni::SectionHandle info = top.Section(L"info");
    EXPECT_EQ(info.Key(L"c").GetNumber(), 2ul);
    EXPECT_EQ(info.Key(L"p0").GetString(), L"_root/");
    EXPECT_EQ(info.Key(L"p1").GetString(), L"mod/");
    std::wstring text = root_ + L"\\sub.txt";
    ASSERT_TRUE(qor::UnpackFile((Channel() + L"mod\\index.dat").c_str(), text.c_str()));
    // The check covers the unpacked text under the name index.txt, not the packed index.dat.
    EXPECT_EQ(info.Key(L"m1").GetString(), Check(text, L"index.txt"));

    ZUIni::Document mod;
    Load(Channel() + L"mod\\index.dat", mod);
    EXPECT_EQ(mod.SectionCount(), 2u);
    EXPECT_TRUE(FileExists(Channel() + L"mod\\" + Check(root_ + L"\\src\\mod\\plain.txt", L"plain.txt")));

    // A real folder called _root would collide with the name given to the files of the source
    // root, so publishing has to refuse it.
    WriteWithFolders(root_ + L"\\src\\_root\\clash.txt", "x");
    EXPECT_FALSE(qor::PublishChannel(options).ok);
}

// The channel folder of one tree (no --split) holds all its files; split, "mod/" holds two fewer.
// One past kFlatServerFolderStreams spreads a folder's streams by their first two hex digits.
TEST_F(Publisher, AServerFolderPastTheFlatLimitSpreadsItsStreamsByTheirFirstHexDigits) {
    // The limit less 2 new files join plain.txt and v.dll, so "mod/" holds exactly the limit and
    // stays flat when split. With top.txt the unsplit folder holds one more and spreads.
    for (size_t i = 0; i + 2 < qor::kFlatServerFolderStreams; ++i)
        WriteWithFolders(root_ + L"\\src\\mod\\many\\f" + std::to_wstring(i) + L".txt", std::to_string(i));
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "one tree");
        RemoveTree(root_ + L"\\out");
        qor::PublishOptions options{root_ + L"\\src", L"pc", root_ + L"\\out", split};
        const qor::PublishResult result = qor::PublishChannel(options);
        ASSERT_TRUE(result.ok) << qor::ToUtf8(result.error);
        ASSERT_EQ(qor::kFlatServerFolderStreams + 1, result.files);
        qor::PublishedTree tree;
        ASSERT_TRUE(qor::ReadPublishedTree(Channel(), L"pc", &tree));
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(tree.faults.empty()) << qor::ToUtf8(tree.faults.front());
        ASSERT_EQ(qor::kFlatServerFolderStreams + 1, tree.locals.size());
        for (const auto& local : tree.locals) {
            const bool top = local.first == L"top.txt";
            const std::string folder = !split ? "" : top ? "_root/" : "mod/";
            // The last 32 characters are the check value. For a value starting "3f" the expected
            // path is "3f/3f..." in one tree and "mod/3f..." when split.
            const std::string check = local.second.substr(local.second.size() - 32);
            const std::string spread = split ? "" : check.substr(0, 2) + "/";
            EXPECT_EQ(folder + spread + check, local.second) << qor::ToUtf8(local.first);
        }
    }
}

}  // namespace qortest
