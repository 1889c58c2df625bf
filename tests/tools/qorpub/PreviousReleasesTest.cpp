// qorpub with earlier releases: which files get patches, against which bases, how they are named
// and keyed in the index, and that each one makes the new content from its base. Releases come
// as source folders and as the published tree a new release is written over.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "foundation/patch/ZstdPatch.h"
#include "index/IndexEntryKeys.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace qortest {
namespace {

std::string Rules(unsigned changedRecord) {
    std::string text;
    for (unsigned i = 0; i < 200; ++i)
        text += "rule " + std::to_string(i) + " allow 10.0." + std::to_string(i % 7) +
                (i == changedRecord ? ".9" : ".1") + "/24\r\n";
    return text;
}

using Files = std::map<std::wstring, std::string>;

// Three releases of one module: a large file changed a little each time, a rules text changed in
// v2 and kept in v3, a file that changes completely, one kept throughout, one new in v3.
const std::string kBig1 = NoiseBytes(300000, 1), kBig2 = ChangedBytes(kBig1, 2),
                  kBig3 = ChangedBytes(kBig2, 3);
const Files kV1 = {{L"mod.dll", kBig1},
                   {L"rules\\r.txt", Rules(1000)},
                   {L"random.bin", NoiseBytes(40000, 11)},
                   {L"same.txt", "kept as it is"}};
const Files kV2 = {{L"mod.dll", kBig2},
                   {L"rules\\r.txt", Rules(17)},
                   {L"random.bin", NoiseBytes(40000, 12)},
                   {L"same.txt", "kept as it is"}};
const Files kV3 = {{L"mod.dll", kBig3},
                   {L"rules\\r.txt", Rules(17)},
                   {L"random.bin", NoiseBytes(40000, 13)},
                   {L"same.txt", "kept as it is"},
                   {L"new.txt", "only in the third release"}};

std::wstring NameOf(const std::wstring& relative) {
    return relative.substr(relative.find_last_of(L'\\') + 1);
}
std::wstring Check(const std::string& bytes, const std::wstring& relative) {
    return qor::ComputeBytesCheck(bytes.data(), bytes.size(), NameOf(relative).c_str());
}

class PreviousReleases : public ::testing::Test {
protected:
    // A release's files in a source folder of their own.
    std::wstring Source(const Files& files) {
        sources_.emplace_back(new ScratchFolder(L"release"));
        for (const auto& f : files) {
            EXPECT_TRUE(qor::CreatePathFolders(*sources_.back() / f.first));
            EXPECT_TRUE(WriteFileBytes(*sources_.back() / f.first, f.second));
        }
        return sources_.back()->Path();
    }
    qor::PublishResult Publish(const Files& files, const std::vector<std::wstring>& previous,
                               bool split = true) {
        qor::PublishOptions options;
        options.sourceFolder = Source(files);
        options.channel = L"pr";
        options.outputRoot = out_.Path();
        options.splitFolders = split;
        options.previous = previous;
        return qor::PublishChannel(options);
    }
    std::wstring ChannelFolder() const { return qor::ChannelFolder(out_.Path(), L"pr"); }
    // The section of each file of the published tree, by its local path, as the client reads it.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> Sections() {
        std::map<std::wstring, std::map<std::wstring, std::wstring>> sections;
        for (const wchar_t* index : {L"_root\\index.dat", L"rules\\index.dat", L"indexpr.dat"}) {
            const std::wstring text = out_ / L"index.txt";
            if (!qor::UnpackFile((ChannelFolder() + index).c_str(), text.c_str())) continue;
            ZUIni::Document doc;
            EXPECT_EQ(S_OK, doc.LoadFile(text));
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (it->first == L"info") continue;
                std::map<std::wstring, std::wstring> keys(it->second.begin(), it->second.end());
                const std::wstring lp = keys.count(L"LP") ? keys[L"LP"] + L"\\" : L"";
                // The server folder the index lives in: where its files and patches are.
                const std::wstring where = index;
                keys[L"folder"] = where.substr(0, where.find(L'\\') + 1);
                sections[lp + keys[L"FN"]] = keys;
            }
        }
        return sections;
    }
    std::vector<qor::PatchBase> Bases(const std::wstring& relative) {
        // Read back with the client's own reading of the keys.
        std::wstring text;
        const auto sections = Sections();
        auto section = sections.find(relative);
        if (section == sections.end()) return {};
        for (const auto& k : section->second) text += k.first + L"=" + k.second + L"\r\n";
        ZUIni::Document doc;
        const std::string utf8 = "\xEF\xBB\xBF[s]\r\n" + qor::ToUtf8(text);
        doc.Parse(utf8.data(), utf8.size());
        return qor::ReadPatchBases(doc.Section(L"s"));
    }

    ScratchFolder out_{L"published"};
    std::vector<std::unique_ptr<ScratchFolder>> sources_;
};

TEST_F(PreviousReleases, ChangedFilesGetAPatchPerDistinctEarlierVersionThatIsWorthIt) {
    const std::wstring v1 = Source(kV1);
    ASSERT_TRUE(Publish(kV1, {}).ok);
    ASSERT_TRUE(Publish(kV2, {v1}).ok);
    // The third release over the second's published tree, with the first as a source folder.
    const qor::PublishResult result = Publish(kV3, {out_.Path(), v1});
    ASSERT_TRUE(result.ok) << qor::ToUtf8(result.error);

    struct Want {
        const wchar_t* file;
        std::vector<std::string> bases;  // the contents the groups are against, in order
    };
    const Want wants[] = {
        {L"mod.dll", {kBig2, kBig1}},
        {L"rules\\r.txt", {Rules(1000)}},  // unchanged since v2: only v1 is a base
        {L"random.bin", {}},               // no patch is much smaller than the file itself
        {L"same.txt", {}},
        {L"new.txt", {}},
    };
    size_t patches = 0;
    for (const Want& want : wants) {
        SCOPED_TRACE(qor::ToUtf8(want.file));
        const std::vector<qor::PatchBase> bases = Bases(want.file);
        ASSERT_EQ(want.bases.size(), bases.size());
        const std::string content = kV3.at(want.file);
        for (size_t i = 0; i < bases.size(); ++i) {
            EXPECT_EQ(Check(want.bases[i], want.file), bases[i].baseCheck);
            // Beside the full file, served raw, named by its own check value, of the size the index gives.
            const std::wstring path =
                ChannelFolder() + Sections()[want.file][L"folder"] + bases[i].serverName;
            std::string patch;
            ASSERT_TRUE(qor::ReadWholeFile(path, 1 << 20, &patch));
            EXPECT_EQ(bases[i].size, patch.size());
            EXPECT_EQ(Check(patch, want.file), bases[i].serverName);
            std::string made;
            ASSERT_TRUE(qor::ApplyPatch(want.bases[i], patch, 64u << 20, &made));
            EXPECT_TRUE(made == content);
            EXPECT_LE(patch.size() * 5, std::stoul(Sections()[want.file][L"SFS"]) * 4);
            ++patches;
        }
    }
    EXPECT_EQ(patches, result.patches.patches);

    // The tree as a client walks it names every patch and finds them in order; one gone is a fault.
    qor::PublishedTree tree;
    ASSERT_TRUE(qor::ReadPublishedTree(ChannelFolder(), L"pr", &tree));
    EXPECT_TRUE(tree.faults.empty());
    const std::vector<qor::PatchBase> bases = Bases(L"mod.dll");
    EXPECT_EQ(1u, tree.named.count("_root/" + qor::ToUtf8(bases[0].serverName)));
    ASSERT_TRUE(::DeleteFileW((ChannelFolder() + L"_root\\" + bases[0].serverName).c_str()));
    qor::PublishedTree broken;
    ASSERT_TRUE(qor::ReadPublishedTree(ChannelFolder(), L"pr", &broken));
    ASSERT_EQ(1u, broken.faults.size());
    EXPECT_NE(std::wstring::npos, broken.faults[0].find(L"missing: patch"));
}

TEST_F(PreviousReleases, ReleasesWithTheSameContentGiveOneGroup) {
    ASSERT_TRUE(Publish(kV2, {Source(kV1), Source(kV1), Source(kV1)}, false).ok);
    EXPECT_EQ(1u, Bases(L"mod.dll").size());
}

TEST_F(PreviousReleases, TooManyOrMissingReleasesPublishNothing) {
    const std::wstring v1 = Source(kV1);
    for (const auto& previous :
         std::vector<std::vector<std::wstring>>{{v1, v1, v1, v1}, {out_ / L"no such folder"}}) {
        const qor::PublishResult result = Publish(kV2, previous);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(0xFFFFFFFFu, ::GetFileAttributesW(ChannelFolder().c_str()));
    }
    // The tool refuses a fourth --previous as a usage error, before anything is read.
    const std::wstring p = L" --previous \"" + v1 + L"\"";
    EXPECT_EQ(2u, RunProgram(WindowsPath(QOR_QORPUB_EXE),
                             p + p + p + p + L" \"" + v1 + L"\" pr \"" + out_.Path() + L"\"", 60000));
}

}  // namespace
}  // namespace qortest
