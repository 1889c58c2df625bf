// Delta updates through qorupd.exe with the stand-in host and nginx. A channel published with three
// earlier releases: a local file at any of them arrives by its patch and the full file is never
// asked for; a file at none of them, a patch that is damaged, cut, missing, too long, not a patch
// or that makes the wrong content, and patches switched off in qorver.dat, all end with the full
// file, one log line and a successful run. In a signed channel a patch must make the signed bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "foundation/manifest/ReleaseKey.h"
#include "foundation/patch/ZstdPatch.h"
#include "index/IndexEntryKeys.h"
#include "tests/run/Md5Collision.h"
#include "tests/run/WholeRun.h"
#include "tests/support/NoiseBytes.h"
#include "tools/qorpub/ChannelSigning.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace qortest {
namespace {

const wchar_t kChannel[] = L"pt";
const wchar_t kFile[] = L"pt.dll";

// Four releases of the module's library, each a small change from the one before. The newest is
// published; the three before it are the bases of groups 0, 1 and 2.
const std::string kRelease0 = NoiseBytes(200000, 1);
const std::string kRelease1 = ChangedBytes(kRelease0, 2);
const std::string kRelease2 = ChangedBytes(kRelease1, 3);
const std::string kRelease3 = ChangedBytes(kRelease2, 4);
const std::string kKept = "the same in every release";

std::wstring Check(const std::string& bytes) {
    return qor::ComputeBytesCheck(bytes.data(), bytes.size(), kFile);
}
std::string Narrow(const std::wstring& text) { return qor::ToUtf8(text); }

using Files = std::map<std::wstring, std::string>;

// The channel on the server: published with its earlier releases, and changed afterwards as a
// broken or hostile server would serve it.
class PatchedChannel {
public:
    explicit PatchedChannel(const ServerFolder& server) : server_(server) {}

    // Releases of the library beside a file that never changes.
    bool Publish(const std::string& newest, const std::vector<std::string>& earlier) {
        std::vector<Files> releases;
        for (const std::string& content : earlier)
            releases.push_back({{kFile, content}, {L"keep.txt", kKept}});
        return Publish({{kFile, newest}, {L"keep.txt", kKept}}, releases);
    }
    bool Publish(const Files& newest, const std::vector<Files>& earlier) {
        qor::PublishOptions options;
        options.sourceFolder = Release(newest);
        for (const Files& files : earlier) options.previous.push_back(Release(files));
        options.channel = kChannel;
        options.outputRoot = server_.Path();
        return qor::PublishChannel(options).ok;
    }
    std::wstring Folder() const { return server_.Path() + L"\\dravo\\2011\\addval\\" + kChannel + L"\\"; }
    std::wstring IndexPath() const { return Folder() + L"index" + kChannel + L".dat"; }

    // The top index (a leaf) as text, and written back as the server's.
    std::string IndexText() const {
        const std::wstring text = scratch_ / L"index.txt";
        return qor::UnpackFile(IndexPath().c_str(), text.c_str()) ? ReadFileBytes(text) : std::string();
    }
    bool WriteIndex(const std::string& text) const { return qor::PackBytes(text, IndexPath()); }

    // The library's patch groups, read as the client reads them.
    std::vector<qor::PatchBase> Groups() const {
        const std::string text = IndexText();
        ZUIni::Document index;
        index.Parse(text.data(), text.size());
        for (auto it = index.begin(); it != index.end(); ++it)
            if (index.Section(it).Key(L"FN").GetString() == kFile)
                return qor::ReadPatchBases(index.Section(it));
        return {};
    }
    std::wstring PatchPath(size_t group) const { return Folder() + Groups().at(group).serverName; }

    // Serves `patch` as group 0's patch: under its own check value, the index naming it and its size.
    bool ReplacePatch(const std::string& patch) {
        const qor::PatchBase old = Groups().at(0);
        const std::wstring name = Check(patch);
        std::string text = IndexText();
        text.replace(text.find(Narrow(old.serverName)), old.serverName.size(), Narrow(name));
        const std::string size = "PZ0=" + std::to_string(old.size) + "\r\n";
        text.replace(text.find(size), size.size(), "PZ0=" + std::to_string(patch.size()) + "\r\n");
        return WriteFileBytes(Folder() + name, patch) && WriteIndex(text);
    }

private:
    std::wstring Release(const Files& files) {
        releases_.emplace_back(new ScratchFolder(L"release"));
        const ScratchFolder& folder = *releases_.back();
        for (const auto& f : files) {
            qor::CreatePathFolders(folder / f.first);
            WriteFileBytes(folder / f.first, f.second);
        }
        return folder.Path();
    }

    const ServerFolder& server_;
    ScratchFolder scratch_{L"index"};
    std::vector<std::unique_ptr<ScratchFolder>> releases_;
};

std::wstring HostFixture() { return L"[qorcore]\r\ncount=1\r\n[features]\r\n1={\"m\":\"pt\"}\r\n"; }

size_t Count(const std::vector<std::string>& lines, const std::wstring& part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(Narrow(part)) != std::string::npos ? 1 : 0;
    return n;
}
size_t Count(const std::vector<std::wstring>& lines, const std::wstring& part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::wstring::npos ? 1 : 0;
    return n;
}

struct Row {
    const char* name;
    std::string local;                           // the library beside the program before the run
    std::function<void(PatchedChannel&)> serve;  // after publishing
    bool patchesOff;                             // patches=0 in qorver.dat
    int group;                                   // the group whose patch is asked for, or -1
    size_t patchRequests;                        // how often
    std::wstring fellBack;                       // the reason the one fall-back line gives, or ""
};

class PatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
    }
    void Prepare(QorupdFolder& program, const ServerFolder& server, bool patchesOff,
                 const std::string& pubkey) {
        ASSERT_TRUE(program.Ready());
        ASSERT_TRUE(program.AddHost(HostFixture(), false));
        std::string text = "[qor]\r\nlog=1\r\nserver=" + server.Url() + "\r\n";
        if (patchesOff) text += "patches=0\r\n";
        if (!pubkey.empty()) text += "pubkey=" + pubkey + "\r\n";
        ASSERT_TRUE(WriteFileBytes(program / L"qorver.dat", text));
        ASSERT_TRUE(program.PlaceFile(L"keep.txt", kKept));
    }

    SavedValues saved_;
};

TEST_F(PatchRun, AFileAtAnEarlierReleaseArrivesByItsPatchAndEveryFailureFallsBackToTheFullFile) {
    const Row rows[] = {
        {"at base 0", kRelease2, nullptr, false, 0, 1, L""},
        {"at base 1", kRelease1, nullptr, false, 1, 1, L""},
        {"at base 2", kRelease0, nullptr, false, 2, 1, L""},
        {"at no base", NoiseBytes(200000, 9), nullptr, false, -1, 0, L""},
        {"patches switched off", kRelease2, nullptr, true, -1, 0, L""},
        {"a file whose FS is past 64 MiB (a patch is built in memory: the file comes whole)", kRelease2,
         [](PatchedChannel& c) {
             std::string text = c.IndexText();
             const std::string size = "FS=" + std::to_string(kRelease3.size()) + "\r\n";
             text.replace(text.find(size), size.size(), "FS=" + std::to_string((64u << 20) + 1) + "\r\n");
             ASSERT_TRUE(c.WriteIndex(text));
         },
         false, -1, 0, L""},
        {"a damaged patch", kRelease2,
         [](PatchedChannel& c) {
             std::string patch = ReadFileBytes(c.PatchPath(0));
             patch[patch.size() / 2] ^= 0x10;
             ASSERT_TRUE(WriteFileBytes(c.PatchPath(0), patch));
         },
         false, 0, 3, L"错误码89"},
        {"a patch cut short", kRelease2,
         [](PatchedChannel& c) {
             const std::string patch = ReadFileBytes(c.PatchPath(0));
             ASSERT_TRUE(WriteFileBytes(c.PatchPath(0), patch.substr(0, patch.size() / 2)));
         },
         false, 0, 3, L"错误码89"},
        {"a patch the server does not have", kRelease2,
         [](PatchedChannel& c) { ASSERT_TRUE(::DeleteFileW(c.PatchPath(0).c_str())); }, false, 0, 3,
         L"错误码404"},
        {"a patch far longer than its index says (refused by its length, and not asked for again)", kRelease2,
         [](PatchedChannel& c) {
             ASSERT_TRUE(
                 WriteFileBytes(c.PatchPath(0), ReadFileBytes(c.PatchPath(0)) + NoiseBytes(300000, 5)));
         },
         false, 0, 1, L"错误码63"},
        {"not a patch, named and sized as one", kRelease2,
         [](PatchedChannel& c) { ASSERT_TRUE(c.ReplacePatch("MZ an executable, not a patch")); }, false, 0, 1,
         L"补丁不是一个完整的zstd帧"},
        {"a patch that makes the wrong content", kRelease2,
         [](PatchedChannel& c) {
             std::string wrong;
             ASSERT_TRUE(qor::CreatePatch(kRelease2, ChangedBytes(kRelease3, 77), 64u << 20, &wrong));
             ASSERT_TRUE(c.ReplacePatch(wrong));
         },
         false, 0, 1, L"补丁结果的校验值不符"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServerFolder server;
        PatchedChannel channel(server);
        ASSERT_TRUE(channel.Publish(kRelease3, {kRelease2, kRelease1, kRelease0}));
        const std::vector<qor::PatchBase> groups = channel.Groups();
        ASSERT_EQ(3u, groups.size());
        if (row.serve) row.serve(channel);
        const std::vector<qor::PatchBase> served = channel.Groups();

        QorupdFolder program;
        Prepare(program, server, row.patchesOff, "");
        ASSERT_TRUE(program.PlaceFile(kFile, row.local));
        const size_t mark = AccessLogMark();
        EXPECT_EQ(1, RunReportingResult(program, kChannel));
        EXPECT_TRUE(program.FileText(kFile) == kRelease3);
        EXPECT_EQ(kKept, program.FileText(L"keep.txt"));

        // The patch asked for, no other group's, and the full file only when no patch made it.
        const std::vector<std::string> requests = server.RequestsSince(mark);
        size_t patchRequests = 0;
        for (size_t i = 0; i < served.size(); ++i) {
            const size_t n = Count(requests, served[i].serverName);
            patchRequests += n;
            if (static_cast<int>(i) != row.group) {
                EXPECT_EQ(0u, n) << "group " << i;
            }
        }
        EXPECT_EQ(row.patchRequests, patchRequests);
        const bool patched = row.group >= 0 && row.fellBack.empty();
        EXPECT_EQ(patched ? 0u : 1u, Count(requests, Check(kRelease3)));

        const std::vector<std::wstring> log = program.LogMessages();
        EXPECT_EQ(patched ? 1u : 0u, Count(log, L"本地文件:pt.dll 成功（补丁"));
        const std::wstring wholeLine = L" 本地文件:pt.dll 成功";  // the full file's own success line
        size_t wholeFile = 0;
        for (const auto& line : log)
            wholeFile += line.size() >= wholeLine.size() &&
                         line.compare(line.size() - wholeLine.size(), wholeLine.size(), wholeLine) == 0;
        EXPECT_EQ(patched ? 0u : 1u, wholeFile);
        EXPECT_EQ(row.fellBack.empty() ? 0u : 1u, Count(log, L"改为下载完整文件"));
        if (!row.fellBack.empty()) {
            EXPECT_EQ(1u, Count(log, row.fellBack)) << Narrow(row.fellBack);
        }
        const std::string moduleLog = program.FileText(L"log\\qorupd.log");
        EXPECT_EQ(patched, moduleLog.find("Patched") != std::string::npos);
        EXPECT_EQ(!patched, moduleLog.find("Downloaded") != std::string::npos);
    }
}

// Names as members' machines have them: a Chinese local folder and file name with a blank. The
// patch's name and the file's check value both take the name's ANSI form.
TEST_F(PatchRun, AFileWithAChineseNameArrivesByItsPatch) {
    const std::wstring file = L"规则\\签名 库.db";
    ServerFolder server;
    PatchedChannel channel(server);
    ASSERT_TRUE(channel.Publish({{file, kRelease1}, {L"keep.txt", kKept}}, {{{file, kRelease0}}}));
    QorupdFolder program;
    Prepare(program, server, false, "");
    ASSERT_TRUE(::CreateDirectoryW((program / L"规则").c_str(), nullptr));
    ASSERT_TRUE(program.PlaceFile(file, kRelease0));
    const size_t mark = AccessLogMark();
    EXPECT_EQ(1, RunReportingResult(program, kChannel));
    EXPECT_TRUE(program.FileText(file) == kRelease1);
    EXPECT_EQ(1u, Count(program.LogMessages(), L"本地文件:" + file + L" 成功（补丁"));
    const std::wstring whole = qor::ComputeBytesCheck(kRelease1.data(), kRelease1.size(), L"签名 库.db");
    EXPECT_EQ(0u, Count(server.RequestsSince(mark), whole));
}

// No --previous: the output's own release history gives the bases. The same release published
// again changes nothing; after the next one a client at either earlier release takes its patch.
TEST_F(PatchRun, TheOutputsReleaseHistoryGivesPatchesToClientsAtEachEarlierRelease) {
    ServerFolder server;
    PatchedChannel channel(server);
    auto served = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& path : qor::ListChannelFiles(channel.Folder()))
            files[path] = ReadFileBytes(channel.Folder() + qor::FromUtf8(path));
        return files;
    };
    ASSERT_TRUE(channel.Publish(kRelease0, {}));
    ASSERT_TRUE(channel.Publish(kRelease1, {}));
    ASSERT_EQ(1u, channel.Groups().size());
    const std::map<std::string, std::string> once = served();
    ASSERT_TRUE(channel.Publish(kRelease1, {}));
    EXPECT_TRUE(served() == once);
    ASSERT_TRUE(channel.Publish(kRelease2, {}));
    const std::vector<qor::PatchBase> groups = channel.Groups();
    ASSERT_EQ(2u, groups.size());
    EXPECT_EQ(Check(kRelease1), groups[0].baseCheck);
    EXPECT_EQ(Check(kRelease0), groups[1].baseCheck);

    for (const std::string* local : {&kRelease1, &kRelease0}) {
        SCOPED_TRACE(local == &kRelease1 ? "at the release before" : "at the first release");
        QorupdFolder program;
        Prepare(program, server, false, "");
        ASSERT_TRUE(program.PlaceFile(kFile, *local));
        const size_t mark = AccessLogMark();
        EXPECT_EQ(1, RunReportingResult(program, kChannel));
        EXPECT_TRUE(program.FileText(kFile) == kRelease2);
        EXPECT_EQ(1u, Count(program.LogMessages(), L"本地文件:pt.dll 成功（补丁"));
        EXPECT_EQ(0u, Count(server.RequestsSince(mark), Check(kRelease2)));
    }
}

TEST_F(PatchRun, InASignedChannelAPatchMustMakeTheSignedBytes) {
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    const std::string pubkey = qor::PublicKeyText(key.Public());
    // Content that starts with one of two colliding blocks: the other block gives the same check value.
    const std::string tail = NoiseBytes(100000, 3);
    const std::string newest = kCollisionA + tail, earlier = kCollisionA + ChangedBytes(tail, 5);
    struct SignedRow {
        const char* name;
        bool forged;  // group 0's patch makes the other block's content, and the tree is signed so
    };
    for (const SignedRow& row : {SignedRow{"the publisher's patch", false},
                                 SignedRow{"a patch the manifest does not vouch for", true}}) {
        SCOPED_TRACE(row.name);
        ServerFolder server;
        PatchedChannel channel(server);
        ASSERT_TRUE(channel.Publish(newest, {earlier}));
        if (row.forged) {
            std::string forged;
            ASSERT_TRUE(qor::CreatePatch(earlier, kCollisionB + tail, 64u << 20, &forged));
            ASSERT_EQ(Check(newest), Check(kCollisionB + tail));
            ASSERT_TRUE(channel.ReplacePatch(forged));
        }
        qor::SignOptions sign;
        sign.outputRoot = server.Path();
        sign.channel = kChannel;
        ASSERT_TRUE(qor::SignChannel(sign, key).ok);

        QorupdFolder program;
        Prepare(program, server, false, pubkey);
        ASSERT_TRUE(program.PlaceFile(kFile, earlier));
        const size_t mark = AccessLogMark();
        EXPECT_EQ(1, RunReportingResult(program, kChannel));
        EXPECT_TRUE(program.FileText(kFile) == newest);
        const std::vector<std::wstring> log = program.LogMessages();
        EXPECT_EQ(1u, Count(log, L"签名清单验证成功"));
        EXPECT_EQ(row.forged ? 1u : 0u, Count(log, L"（补丁结果与频道签名清单不符），改为下载完整文件"));
        EXPECT_EQ(row.forged ? 1u : 0u, Count(server.RequestsSince(mark), Check(newest)));
    }
}

}  // namespace
}  // namespace qortest
