#include "engine/InstallerJob.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "engine/PartialCopy.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/progress/ProgressState.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "tests/signing-ca/SignedFiles.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestServers.h"

namespace qortest {

namespace {

struct SplitCase {
    const wchar_t* text;
    const wchar_t* address;
    const wchar_t* arguments;
};

TEST(SplitInstallerPackage, SplitsAtTheFirstBlank) {
    const SplitCase cases[] = {
        {L"http://h/a.exe /silent", L"http://h/a.exe", L"/silent"},
        {L"http://h/a.exe /S /feature=3", L"http://h/a.exe", L"/S /feature=3"},
        {L"http://h/a.exe", L"http://h/a.exe", L"http://h/a.exe"},  // no blank: whole text both ways
        {L" /S", L" /S", L"/S"},  // leading blank: address is the whole text
        {L"http://h/a.exe ", L"http://h/a.exe", L""},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        qor::InstallerPackage p = qor::SplitInstallerPackage(c.text);
        EXPECT_EQ(p.address, c.address) << c.text;
        EXPECT_EQ(p.arguments, c.arguments) << c.text;
    }
}

TEST(InstallerRequestAddress, JoinsTheNumberToTheQuery) {
    const struct {
        const wchar_t* address;
        const wchar_t* request;
    } cases[] = {
        {L"http://h/a.exe", L"http://h/a.exe?rand=77"},
        {L"http://h/a.exe?v=2", L"http://h/a.exe?v=2&rand=77"},
        {L"http://h/a.exe?", L"http://h/a.exe?rand=77"},
        {L"http://h/a.exe?v=2&", L"http://h/a.exe?v=2&rand=77"},
        // A fragment is never sent: the number goes into the query before it.
        {L"http://h/a.exe#x?y", L"http://h/a.exe?rand=77#x?y"},
        {L"http://h/a.exe?v=2#x", L"http://h/a.exe?v=2&rand=77#x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request, qor::InstallerRequestAddress(c.address, 77)) << c.address;
}

TEST(InstallerPath, StaysBelowTheInstallerFolder) {
    EXPECT_EQ(qor::InstallerPath(L"12"), qor::GetProgramFolder() + L"zemapp\\12\\setup.exe");
    for (const wchar_t* channel :
         {L"..", L"..\\..\\evil", L"a/../../b", L"C:\\x", L"\\\\host\\share", L"a:b"})
        EXPECT_EQ(qor::InstallerPath(channel), L"") << channel;
}

TEST(RunInstallerJob, NullJobIsNothingToDo) { EXPECT_EQ(qor::RunInstallerJob(nullptr), 0); }

// A fresh program folder, with a blank in its name, holding installer_host.exe.
struct HostFolder : qortest::ProgramFolder {
    HostFolder()
        : ProgramFolder(qortest::BuildPath(L"tests\\engine\\installer\\installer_host.exe"),
                        L"installer test") {}
    DWORD RunJob(const std::wstring& channel, const std::wstring& package) const {
        return Run(L"\"" + channel + L"\" \"" + package + L"\"", 120000);
    }
};

struct RunCase {
    const char* label;
    const wchar_t* channel;
    const char* served;     // file below www/installer-job/ the package names
    const char* arguments;  // after the blank; null: a package text without a blank
    DWORD result;
    bool installed;      // the installer ran
    int requests;        // requests that reached the server
    const char* status;  // their HTTP status
};

// The stand-in installer, signed in its several ways, below nginx's www/installer-job/; and a
// signed library, which passes the check but cannot be started as a program.
void ServeInstallers() {
    static bool served = false;
    if (served) return;
    ::CreateDirectoryW(qortest::WwwPath(L"installer-job").c_str(), nullptr);
    for (const wchar_t* variant :
         {L"maker", L"maker-cjk", L"other", L"lookalike", L"unsigned", L"tampered"}) {
        std::wstring from = qortest::Signed(L"installer_stand_in", variant, L"exe");
        std::wstring to = qortest::WwwPath(std::wstring(L"installer-job\\") + variant + L".exe");
        ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << qor::ToUtf8(from);
    }
    ASSERT_TRUE(::CopyFileW(qortest::Signed(L"signing_sample", L"maker").c_str(),
                            qortest::WwwPath(L"installer-job\\library.exe").c_str(), FALSE));
    served = true;
}

class InstallerRunTest : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override { ServeInstallers(); }
};

TEST_P(InstallerRunTest, DownloadsChecksAndRuns) {
    const RunCase& c = GetParam();
    HostFolder folder;
    ASSERT_TRUE(folder.Ready());
    std::string address = qortest::NginxUrl(std::string("installer-job/") + c.served);
    std::string package = c.arguments ? address + " " + c.arguments : address;

    size_t mark = qortest::AccessLogMark();
    DWORD result = folder.RunJob(c.channel, qor::FromUtf8(package));
    std::string requests = qortest::AccessLogSince(mark);
    EXPECT_EQ(result, c.result);

    // Every request carries ?rand= and a number from 0 to 32767.
    std::regex request("\"GET /installer-job/" + std::string(c.served) +
                       "\\?rand=([0-9]{1,5}) HTTP/1\\.1\" " + c.status);
    int seen = 0;
    for (std::sregex_iterator it(requests.begin(), requests.end(), request), end; it != end; ++it) {
        EXPECT_LE(std::stoi((*it)[1].str()), 32767);
        ++seen;
    }
    EXPECT_EQ(seen, c.requests) << requests;

    std::wstring log = folder.UpdateLog();
    std::wstring installer = folder.Path() + L"zemapp\\" + c.channel + L"\\setup.exe";
    std::wstring requested = qor::FromUtf8(address) + L"?rand=";
    bool downloaded = c.requests > 0 && std::string(c.status) == "200";
    EXPECT_NE(log.find(L"下载：" + requested), std::wstring::npos) << qor::ToUtf8(log);
    EXPECT_EQ(log.find(L"/(独立安装包/) 成功， 本地路径:" + installer) != std::wstring::npos, downloaded);
    EXPECT_EQ(log.find(L"/(独立安装包/) 失败， 本地路径:") != std::wstring::npos, c.result != 0);
    EXPECT_EQ(log.find(L"独立安装包开始进行安装") != std::wstring::npos, c.installed);
    EXPECT_EQ(log.find(L"独立安装包安装完毕") != std::wstring::npos, c.installed);

    std::wstring recorded = std::wstring(L"zemapp\\") + c.channel + L"\\cmdline.txt";
    if (!c.installed) {
        EXPECT_FALSE(folder.Has(recorded));
        // A package that failed its check or its download is not left for anyone to start.
        if (c.result != 0) {
            EXPECT_FALSE(qortest::FileExists(installer));
        }
        return;
    }
    std::string commandLine = folder.FileText(recorded);
    std::string arguments = c.arguments ? c.arguments : package;  // no blank: the whole text
    EXPECT_EQ(commandLine, "\"" + qor::ToUtf8(installer) + "\" " + arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, InstallerRunTest,
    ::testing::Values(
        RunCase{"MakerSignedRunsWithItsArguments", L"7", "maker.exe", "/silent", 0, true, 1, "200"},
        RunCase{"MakerSignedInChineseRuns", L"12", "maker-cjk.exe", "/S /feature=3", 0, true, 1, "200"},
        // Signed by another company, through a root this system trusts: only the maker's run.
        RunCase{"AnotherSignersIsNotRun", L"12", "other.exe", "/S /feature=3", static_cast<DWORD>(E_FAIL),
                false, 1, "200"},
        RunCase{"LookalikeSignersIsNotRun", L"7", "lookalike.exe", "/silent", static_cast<DWORD>(E_FAIL),
                false, 1, "200"},
        RunCase{"TextWithoutBlankIsAlsoTheArguments", L"7", "maker.exe", nullptr, 0, true, 1, "200"},
        RunCase{"UnsignedIsNotRun", L"7", "unsigned.exe", "/silent", static_cast<DWORD>(E_FAIL), false, 1,
                "200"},
        RunCase{"TamperedIsNotRun", L"7", "tampered.exe", "/silent", static_cast<DWORD>(E_FAIL), false, 1,
                "200"},
        RunCase{"NotFoundIsTriedThreeTimes", L"7", "missing.exe", "/silent", static_cast<DWORD>(E_FAIL),
                false, 3, "404"},
        RunCase{"SignedButNotStartableEndsWithoutInstalling", L"7", "library.exe", "/silent", 0, false, 1,
                "200"},
        RunCase{"ChannelLeavingTheFolderIsRefused", L"..\\..\\evil", "maker.exe", "/silent",
                static_cast<DWORD>(E_FAIL), false, 0, "200"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// An installer job run in this process on its own root record, for the package below
// www/installer-job/ with the arguments /silent.
struct InProcessJob {
    InProcessJob(const wchar_t* channel, const char* served) : job(&root) {
        ServeInstallers();
        job.channel = channel;
        job.package = qor::FromUtf8(qortest::NginxUrl(std::string("installer-job/") + served)) + L" /silent";
    }
    int Run() { return qor::RunInstallerJob(&job); }
    qor::ProgressState root;
    qor::UpdateJob job;
};

// The download fills the installer's range of the root, 0 to 0.9; the rest is the installation,
// which the job does not report.
TEST(RunInstallerJob, DownloadReportsUpToNineTenths) {
    InProcessJob run(L"progress", "unsigned.exe");
    EXPECT_EQ(run.Run(), E_FAIL);  // downloaded, then refused: nothing is started
    EXPECT_DOUBLE_EQ(run.root.Fraction(), 0.9);
}

// A job that is to stop asks for nothing, logs nothing and starts nothing.
TEST(RunInstallerJob, AStoppedJobFetchesNothing) {
    InProcessJob run(L"stopped", "maker.exe");
    const std::wstring log = qor::GetProgramFolder() + L"log\\qorupdate.log";
    const std::string logBefore = qortest::ReadFileBytes(log);
    const size_t mark = qortest::AccessLogMark();
    qor::RequestStop();
    EXPECT_EQ(run.Run(), qor::kStopRequestedResult);
    qor::ClearStopRequest();
    // Other tests share the server and its log: only this suite's requests count.
    EXPECT_EQ(std::string::npos, qortest::AccessLogSince(mark).find("/installer-job/"));
    EXPECT_EQ(logBefore, qortest::ReadFileBytes(log));
    EXPECT_FALSE(qortest::FileExists(qor::GetProgramFolder() + L"zemapp\\stopped\\cmdline.txt"));
}

TEST(RunInstallerJob, AnAddressWithAQueryKeepsItAndAddsTheNumber) {
    InProcessJob run(L"query", "unsigned.exe?v=2");
    const size_t mark = qortest::AccessLogMark();
    EXPECT_EQ(run.Run(), E_FAIL);
    const std::string requests = qortest::AccessLogSince(mark);
    EXPECT_TRUE(
        std::regex_search(requests, std::regex("\"GET /installer-job/unsigned\\.exe\\?v=2&rand=[0-9]{1,5} "
                                               "HTTP/1\\.1\" 200")))
        << requests;
}

// A package whose transfers are cut: what arrived stays in a partial copy beside it, and each
// attempt, this run's or the next one's, asks only for the rest, so it arrives whole.
TEST(RunInstallerJob, AnInterruptedPackageIsResumed) {
    ServeInstallers();
    const std::string served = qortest::ReadFileBytes(qortest::WwwPath(L"installer-job\\maker.exe"));
    const std::wstring log = qortest::ServersDir() + L"\\fault.log";
    const std::wstring setup = qor::GetProgramFolder() + L"zemapp\\resume\\setup.exe";
    const std::string half = "range=bytes=" + std::to_string(served.size() / 2) + "-";
    // One address throughout, as the package text gives it; the server's ways change between runs.
    auto run = [](const std::string& mode) {
        WriteFileBytes(qortest::WwwPath(L"installer-job\\maker.exe.mode"), mode);
        InProcessJob job(L"resume", "maker.exe");
        job.job.package = qor::FromUtf8(qortest::FaultUrl("/www/rfile/maker/installer-job/maker.exe"));
        return job.Run();
    };
    // The fault server's lines for this package since `mark` that say `text` (other tests may use
    // the server meanwhile).
    auto asked = [&](size_t mark, const std::string& text) {
        const std::string lines = qortest::ReadFileBytes(log).substr(mark);
        size_t n = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
            n += qortest::LogLineWith(lines.substr(at), text).find("installer-job/maker.exe") !=
                 std::string::npos;
        return n;
    };

    // Within a run: every connection ends after 16 KB, yet the signature check gets the whole file
    // (the maker's package, which runs: one that failed the check would be deleted at once).
    size_t mark = qortest::ReadFileBytes(log).size();
    EXPECT_EQ(S_OK, run("rcut16000"));
    EXPECT_TRUE(qortest::ReadFileBytes(setup) == served);
    EXPECT_EQ((served.size() + 15999) / 16000, asked(mark, "ranged rcut16000"));

    // Across runs: half of it, four times over, is kept; the next run asks for the rest only.
    mark = qortest::ReadFileBytes(log).size();
    EXPECT_EQ(E_FAIL, run("rhalf"));
    EXPECT_FALSE(qortest::FileExists(setup));
    EXPECT_EQ(4u, asked(mark, "ranged rhalf"));
    mark = qortest::ReadFileBytes(log).size();
    EXPECT_EQ(S_OK, run("rcut100000000"));
    EXPECT_TRUE(qortest::ReadFileBytes(setup) == served);
    EXPECT_EQ(1u, asked(mark, "ranged rcut100000000 " + half));
    EXPECT_FALSE(qortest::FileExists(qor::GetProgramFolder() + L"zemapp\\resume\\~partial"));
}

}  // namespace

}  // namespace qortest
