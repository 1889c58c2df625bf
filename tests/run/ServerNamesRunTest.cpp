// A split channel whose first-level folders have names no client could fetch from a server folder
// of the same name (Chinese, accented, a blank) beside plain ones, published by qorpub.exe, checked
// by its verify and fetched by qorupd.exe from nginx: from an empty program folder and from the
// previous release, every file byte-exact. A folder that grows past the flat limit has its streams
// spread over sub-folders, and shrunk back lies flat again: clients follow every change, a changed
// library each time as a patch against the release before, whatever its layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/TextConvert.h"
#include "tests/run/WholeRun.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "tools/qorpub/PublishedTree.h"
#include "transfer/PathFolders.h"

namespace qortest {
namespace {

const wchar_t kChannel[] = L"sn";

using Files = std::map<std::wstring, std::string>;

const Files kRelease1 = {
    {L"数据\\规则 库.db", NoiseBytes(120000, 1)}, {L"数据\\子\\深.txt", "deep in a Chinese folder"},
    {L"Données\\été.ini", "[x]\r\ny=1\r\n"},      {L"a b\\c d.txt", "a blank in both"},
    {L"x.y\\z.bin", NoiseBytes(3000, 2)},         {L"top.txt", "at the top"},
};

Files Release2() {
    Files files = kRelease1;
    files[L"数据\\规则 库.db"] = ChangedBytes(kRelease1.at(L"数据\\规则 库.db"), 3);
    files[L"Données\\été.ini"] = "[x]\r\ny=2\r\n";
    files[L"a b\\新.txt"] = "new in release 2";
    return files;
}

ProgramOutput Qorpub(const std::wstring& arguments) {
    return RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE), arguments);
}
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

class ServerNamesRun : public ::testing::Test {
protected:
    void SetUp() override {
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
    }

    void Source(const ScratchFolder& folder, const Files& files) {
        for (const auto& f : files) {
            ASSERT_TRUE(qor::CreatePathFolders(folder / f.first));
            ASSERT_TRUE(WriteFileBytes(folder / f.first, f.second));
        }
    }
    // Published and signed (verify checks a manifest), the key's public half pinned when verifying.
    void PublishAndVerify(const ServerFolder& server, const Files& files, bool previous) {
        const std::wstring key = Quoted(keyFolder_ / L"release.key"),
                           pub = Quoted(keyFolder_ / L"release.pub");
        if (::GetFileAttributesW((keyFolder_ / L"release.key").c_str()) == INVALID_FILE_ATTRIBUTES) {
            ASSERT_EQ(0u, Qorpub(L"keygen " + key + L" " + pub).code);
        }
        ScratchFolder source(L"release");
        Source(source, files);
        const std::wstring out = Quoted(server.Path());
        const ProgramOutput published = Qorpub(
            L"--split --sign " + key + L" " + std::wstring(previous ? L"--previous " + out + L" " : L"") +
            Quoted(source.Path().substr(0, source.Path().size() - 1)) + L" " + kChannel + L" " + out);
        ASSERT_EQ(0u, published.code) << published.output;
        const ProgramOutput verified = Qorpub(L"verify --pubkey " + pub + L" " + out + L" " + kChannel);
        EXPECT_EQ(0u, verified.code) << verified.output;
        EXPECT_NE(std::string::npos, verified.output.find("qorpub: verified")) << verified.output;
    }
    void Prepare(QorupdFolder& program, const ServerFolder& server) {
        ASSERT_TRUE(program.Ready());
        ASSERT_TRUE(program.AddHost(L"[qorcore]\r\ncount=1\r\n[features]\r\n1={\"m\":\"sn\"}\r\n", false));
        ASSERT_TRUE(
            WriteFileBytes(program / L"qorver.dat", "[qor]\r\nlog=1\r\nserver=" + server.Url() + "\r\n"));
    }
    void ExpectFiles(const QorupdFolder& program, const Files& files) {
        for (const auto& f : files)
            EXPECT_TRUE(program.FileText(f.first, "(missing)") == f.second) << qor::ToUtf8(f.first);
    }

    SavedValues saved_;
    ScratchFolder keyFolder_{L"key"};
};

TEST_F(ServerNamesRun, FoldersOfAnyNameArePublishedVerifiedAndFetchedFromEmptyAndFromThePreviousRelease) {
    ServerFolder server;
    PublishAndVerify(server, kRelease1, false);
    // Every server folder is plain ASCII; the local names stay as they were.
    for (const std::string& path : {std::string("数据"), std::string("Données"), std::string("a b")}) {
        const std::wstring folder = server.Path() + L"\\dravo\\2011\\addval\\sn\\" + qor::FromUtf8(path);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(folder.c_str())) << path;
    }

    QorupdFolder program;
    Prepare(program, server);
    EXPECT_EQ(1, RunReportingResult(program, kChannel));
    ExpectFiles(program, kRelease1);

    // The next release into the same output, with patches against the one served.
    const Files release2 = Release2();
    PublishAndVerify(server, release2, true);
    const size_t mark = AccessLogMark();
    EXPECT_EQ(1, RunReportingResult(program, kChannel));
    ExpectFiles(program, release2);
    for (const std::string& line : server.RequestsSince(mark))
        EXPECT_EQ(std::string::npos, line.find("\" 404 ")) << line;

    QorupdFolder fresh;
    Prepare(fresh, server);
    EXPECT_EQ(1, RunReportingResult(fresh, kChannel));
    ExpectFiles(fresh, release2);
}

// `count` files in "many", a library among them changed in each release.
Files ManyFiles(size_t count, unsigned release) {
    Files files = {{L"top.txt", "at the top"}};
    std::string library = NoiseBytes(120000, 7);
    for (unsigned i = 1; i < release; ++i) library = ChangedBytes(library, i);
    files[L"many\\lib.dll"] = library;
    for (size_t i = 1; i < count; ++i) files[L"many\\f" + std::to_wstring(i) + L".txt"] = std::to_string(i);
    return files;
}

TEST_F(ServerNamesRun, StreamsSpreadPastTheFlatLimitAndClientsFollowEveryLayout) {
    const size_t kFlat = qor::kFlatServerFolderStreams;
    const size_t counts[] = {kFlat, kFlat + 30, kFlat - 20};  // flat, spread, flat again
    ServerFolder server;
    QorupdFolder program;
    Prepare(program, server);
    for (unsigned release = 1; release <= 3; ++release) {
        SCOPED_TRACE(release);
        const size_t count = counts[release - 1];
        const Files files = ManyFiles(count, release);
        PublishAndVerify(server, files, false);
        qor::PublishedTree tree;
        ASSERT_TRUE(qor::ReadPublishedTree(server.Path() + L"\\dravo\\2011\\addval\\sn\\", kChannel, &tree));
        ASSERT_EQ(files.size(), tree.locals.size());
        for (const auto& local : tree.locals) {
            const std::string check = local.second.substr(local.second.size() - 32);
            const std::string spread = count > kFlat ? check.substr(0, 2) + "/" : "";
            if (local.first != L"top.txt") {
                EXPECT_EQ("many/" + spread + check, local.second);
            }
        }

        const size_t mark = AccessLogMark();
        EXPECT_EQ(1, RunReportingResult(program, kChannel));
        ExpectFiles(program, files);
        // After the first, the library came byte-exact without its stream: as a patch beside it.
        const std::string library = tree.locals.at(L"many\\lib.dll");
        for (const std::string& line : server.RequestsSince(mark)) {
            EXPECT_EQ(std::string::npos, line.find("\" 404 ")) << line;
            if (release > 1) {
                EXPECT_EQ(std::string::npos, line.find(library)) << line;
            }
        }
        if (count > kFlat) {
            QorupdFolder fresh;
            Prepare(fresh, server);
            EXPECT_EQ(1, RunReportingResult(fresh, kChannel));
            ExpectFiles(fresh, files);
        }
    }
}

}  // namespace
}  // namespace qortest
