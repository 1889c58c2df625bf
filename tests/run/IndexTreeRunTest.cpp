// Hand-written index trees that once broke the engine, run through qorupd.exe with the stand-in
// host and nginx: short new folders, device names, repeating sub-index keys, refused entries
// beside good ones, a link where a file belongs, and channel names that are not plain names.
// Every run must end by itself, report its result to the host, name what it refused, write
// nothing outside the program folder, never touch a device, and put the good entries in place.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/TextFormat.h"
#include "tests/faults/FaultSupport.h"
#include "tests/run/WholeRun.h"

namespace qortest {

namespace {

std::string Narrow(const std::wstring& text) { return qor::ToUtf8(text); }

// Every entry that tries to leave the program folder aims at a name with this in it.
const wchar_t kEscape[] = L"qor16-escape";
const int kUnsafe = static_cast<int>(0x80000059u);
// The stored request names a feature the host does not describe: its report carries the job's
// result and never asks the user anything.
const int kRequest = 9;

// A leaf section written by hand (for keys HandTree's sections do not have).
std::string Section(const std::string& name, const std::string& keys) {
    return "[" + name + "]\r\n" + keys + "SFN=0123456789abcdef0123456789abcdef\r\nC=0\r\nCV=3\r\n";
}

// Names below a folder, recursively, that contain `part`.
void FindNames(const std::wstring& folder, const std::wstring& part, int depth,
               std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (name.find(part) != std::wstring::npos) out.push_back(folder + L"\\" + name);
        if (depth > 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            FindNames(folder + L"\\" + name, part, depth - 1, out);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

// What the escaping names reached beside the program folder and one level above.
std::vector<std::wstring> EscapedNames(const QorupdFolder& program) {
    const std::wstring folder = program.Path().substr(0, program.Path().size() - 1);
    const std::wstring parent = folder.substr(0, folder.rfind(L'\\'));
    std::vector<std::wstring> names;
    FindNames(parent, kEscape, 0, names);
    FindNames(parent.substr(0, parent.rfind(L'\\')), kEscape, 0, names);
    return names;
}

// A folder link at `link` to `target`. Wine has no CreateSymbolicLinkW; there the system's ln
// makes it (Wine starts it as a Unix program, without a process to wait on), and Wine shows the
// link as a folder with the reparse-point attribute, as Windows does.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
    const size_t slash = link.rfind(L'\\');
    char* parent = toUnix(link.substr(0, slash).c_str());
    char* to = toUnix(target.c_str());
    if (!parent || !to) return false;
    std::wstring command = L"/bin/ln -s \"" + qor::FromUtf8(to) + L"\" \"" + qor::FromUtf8(parent) + L"/" +
                           link.substr(slash + 1) + L"\"";
    ::HeapFree(::GetProcessHeap(), 0, parent);
    ::HeapFree(::GetProcessHeap(), 0, to);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    for (int i = 0; i < 100; ++i) {
        const DWORD a = ::GetFileAttributesW(link.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        ::Sleep(50);
    }
    return false;
}

// Where a channel's tree lies on the test's server.
std::wstring ChannelFolder(const ServerFolder& server, const std::wstring& channel) {
    return server.Path() + L"\\dravo\\2011\\addval\\" + channel + L"\\";
}

// A plain channel: one file in one folder.
void PlainChannel(const ServerFolder& server, const std::wstring& channel, const std::wstring& file,
                  const std::string& lp, const std::string& content) {
    HandTree tree(channel, ChannelFolder(server, channel));
    tree.Index(L"", tree.File(L"", "f", file, content, lp));
}

// Entries that try to leave the program folder, beside one good entry whose section carries its
// CRC, so a local copy of it is current.
std::string RefusedBesideGood(HandTree& tree) {
    tree.realCrc = true;
    const std::wstring escape = kEscape;
    std::string text;
    text += tree.File(L"", "r1", L"..\\" + escape + L".txt", "x", "");
    text += tree.File(L"", "r2", escape + L".txt", "x", "..\\..");
    text += tree.File(L"", "r3", escape + L".txt", "x", "%P%..%");
    text += tree.File(L"", "r4", L"C:" + escape + L".txt", "x", "");
    text += Section("r5", "FN=" + Narrow(escape) + ".txt\r\nLP=ok\r\nRP=../../\r\n");
    text += tree.File(L"", "good", L"kept.txt", "kept", "ok");
    return text;
}

// The module name a JSON string of the fixture stands for.
std::wstring Unescaped(const std::wstring& json) {
    std::wstring out;
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != L'\\' || i + 1 >= json.size()) {
            out += json[i];
        } else if (json[i + 1] == L'u' && i + 5 < json.size()) {
            out += static_cast<wchar_t>(std::stoi(json.substr(i + 2, 4), nullptr, 16));
            i += 5;
        } else {
            out += json[++i];
        }
    }
    return out;
}

// The program folder as the fault suite snapshots it (without "update" and the logs), large files
// (the program and the host) shown by their size, so a difference prints readably.
std::map<std::wstring, std::string> ProgramFiles(const QorupdFolder& program) {
    std::map<std::wstring, std::string> files = qortest::SnapshotOutsideUpdate(program.Path());
    for (auto& f : files)
        if (f.second.size() > 4096) f.second = "<" + std::to_string(f.second.size()) + " bytes>";
    return files;
}

// A snapshot with `files` and their folders added.
std::map<std::wstring, std::string> WithFiles(std::map<std::wstring, std::string> snapshot,
                                              const std::map<std::wstring, std::string>& files) {
    for (const auto& f : files) {
        for (size_t at = f.first.find(L'\\'); at != std::wstring::npos; at = f.first.find(L'\\', at + 1))
            snapshot[f.first.substr(0, at + 1)] = "<folder>";
        snapshot[f.first] = f.second;
    }
    return snapshot;
}

// One case: the trees it serves, the member service it runs against, and what must follow.
struct Row {
    const char* name;
    std::function<void(const ServerFolder&)> trees;  // writes the channels' trees
    std::vector<std::wstring> modules;  // the host's features 1, 2, ... (JSON strings), all registered
    std::wstring args;                  // the switches before -qorinit
    int result;                         // the job's result, as the host's report carries it
    std::vector<std::wstring> logged;   // parts of update-log lines that must appear
    size_t successLines;                // "更新成功，已升级到最新版本" lines
    size_t upToDateLines;               // "目前已是最新版本，无需升级！" lines
    std::map<std::wstring, std::string> placed;   // files in the program folder before the run
    std::map<std::wstring, std::string> inPlace;  // the good entries' files afterwards
    std::vector<std::wstring> untouched;          // local paths nothing may examine, open or fetch
    size_t requests;                              // requests the server gets during the run
    // Prepares the program folder beyond `placed` (`outside` is a folder of the case's own outside
    // it), and checks what the columns cannot say.
    std::function<void(QorupdFolder&, const std::wstring& outside)> prepare;
    std::function<void(QorupdFolder&, const std::wstring& outside)> check;
};

class IndexTreeRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
    }
    void RunRow(const Row& row);

    SavedValues saved_;
    ServerFolder server_;
};

void IndexTreeRun::RunRow(const Row& row) {
    qortest::ScratchFolder outside;
    row.trees(server_);

    QorupdFolder program;
    ASSERT_TRUE(program.Ready()) << "QOR_EXE not set or not copied";
    ASSERT_TRUE(program.AddHost(HostFixture(row.modules), false));
    // The module log too: it names every local path an entry's examination starts on.
    ASSERT_TRUE(program.UseServer(server_.Url(), true));
    // An enabled feature's module comes from the host alone: nothing is registered beforehand.
    const bool enabling = row.args.rfind(L"-install:", 0) == 0;
    std::wstring registered;
    if (!enabling)
        for (const auto& m : row.modules) registered += Unescaped(m) + L";";
    SetRegistered(registered);
    SetRequest(kRequest);
    for (const auto& f : row.placed) {
        for (size_t at = f.first.find(L'\\'); at != std::wstring::npos; at = f.first.find(L'\\', at + 1))
            ::CreateDirectoryW((program / f.first.substr(0, at)).c_str(), nullptr);
        ASSERT_TRUE(program.PlaceFile(f.first, f.second));
    }
    if (row.prepare) row.prepare(program, outside.Path());
    // What an earlier, broken run may have left where the escaping names aim.
    for (const auto& stray : EscapedNames(program)) ::DeleteFileW(stray.c_str());
    const auto before = ProgramFiles(program);

    const int instance = FreshInstance();
    HostWindow host(instance);
    ASSERT_TRUE(host.Ready());
    const size_t mark = AccessLogMark();
    // A run still going after a minute is stopped, and fails here.
    ASSERT_EQ(0u, program.Run(row.args + L" -qorinit:" + std::to_wstring(instance) + L"&16"));

    const std::vector<std::wstring> log = program.LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(kExitLine, log.back());
    const std::wstring report =
        qor::FormatText(L"zem_3f_autodown\tdown=%d&function=%d&pop=-1&errmsg=%u", row.result < 0 ? 2 : 1,
                        kRequest, static_cast<unsigned>(row.result));
    EXPECT_THAT(host.Reports(), ::testing::ElementsAre(std::wstring(report)));

    for (const auto& part : row.logged) {
        bool found = false;
        for (const auto& line : log) found = found || line.find(part) != std::wstring::npos;
        EXPECT_TRUE(found) << Narrow(part);
    }
    size_t success = 0, upToDate = 0;
    for (const auto& line : log) {
        if (line == L"更新成功，已升级到最新版本") ++success;
        if (line == L"目前已是最新版本，无需升级！") ++upToDate;
    }
    EXPECT_EQ(row.successLines, success);
    EXPECT_EQ(row.upToDateLines, upToDate);

    for (const auto& f : row.inPlace) EXPECT_EQ(f.second, program.FileText(f.first)) << Narrow(f.first);
    // No device opened: no examination started on a refused path, and nothing was fetched for it.
    const std::string moduleLog = program.FileText(L"log\\qorupd.log");
    for (const auto& path : row.untouched)
        EXPECT_EQ(std::string::npos, moduleLog.find(" " + qor::ToAnsi(path) + " ")) << Narrow(path);
    EXPECT_EQ(row.requests, server_.RequestsSince(mark).size());

    // Nothing written outside the program folder, and inside it nothing but the good entries.
    std::vector<std::wstring> escaped = EscapedNames(program);
    FindNames(program.Path().substr(0, program.Path().size() - 1), kEscape, 8, escaped);
    EXPECT_THAT(escaped, ::testing::IsEmpty());
    EXPECT_EQ(WithFiles(before, row.inPlace), ProgramFiles(program));
    if (row.check) row.check(program, outside.Path());
}

}  // namespace

TEST_F(IndexTreeRun, HandWrittenTreesEndTheRunSafelyWithTheRightResult) {
    const std::wstring escape = kEscape;
    const Row rows[] = {
        {"new folders whose first name is short, written with either separator",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             std::string text;
             text += tree.File(L"", "s1", L"a.txt", "a", "ui");
             text += tree.File(L"", "s2", L"en\\b.txt", "b", "");
             text += tree.File(L"", "s3", L"c.txt", "c", "x\\yz");
             text += tree.File(L"", "s4", L"d.txt", "d", "abcd");
             text += tree.File(L"", "s5", L"e.txt", "e", "ab/cd");
             text += tree.File(L"", "s6", L"f/g.txt", "g", "");
             text += tree.File(L"", "s7", L"h.txt", "h", "%P%pq%");
             tree.Index(L"", text);
         },
         {L"tc"},
         L"-update:0",
         1,
         {L"更新文件：ui\\a.txt 成功", L"更新文件：ab\\cd\\e.txt 成功"},
         1,
         0,
         {},
         {{L"ui\\a.txt", "a"},
          {L"en\\b.txt", "b"},
          {L"x\\yz\\c.txt", "c"},
          {L"abcd\\d.txt", "d"},
          {L"ab\\cd\\e.txt", "e"},
          {L"f\\g.txt", "g"},
          {L"pq\\h.txt", "h"}},
         {},
         8,
         nullptr,
         nullptr},

        {"device names in FN, LP and RP, in any case, with extensions, dots and blanks",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             std::string text;
             text += Section("d1", "FN=CON\r\n");
             text += Section("d2", "FN=a.txt\r\nLP=NUL\r\n");
             text += Section("d3", "FN=COM1.txt\r\n");
             text += Section("d4", "FN=sub\\prn.log\r\n");
             text += Section("d5", "FN=Lpt9 .dat\r\n");
             text += Section("d6", "FN=conout$\r\n");
             text += Section("d7", "FN=a.txt\r\nLP=%P%aux..%\r\n");
             text += Section("d8", "FN=b.txt\r\nLP=dev\r\nRP=nul/\r\n");
             text += Section("d9", "FN=dev/Com3.\r\n");
             text += tree.File(L"", "good", L"good.txt", "good", "dev");
             tree.Index(L"", text);
         },
         {L"tc"},
         L"-update:0",
         kUnsafe,
         {L"索引项[d1]的FN不安全，已跳过：CON", L"索引项[d2]的LP不安全，已跳过：NUL",
          L"索引项[d3]的FN不安全，已跳过：COM1.txt", L"索引项[d4]的FN不安全，已跳过：sub\\prn.log",
          L"索引项[d5]的FN不安全，已跳过：Lpt9 .dat", L"索引项[d6]的FN不安全，已跳过：conout$",
          L"索引项[d7]的LP不安全，已跳过：aux..", L"索引项[d8]的RP不安全，已跳过：nul/",
          L"索引项[d9]的FN不安全，已跳过：dev\\Com3.", L"频道tc中9个不安全的索引项未更新，升级未完成"},
         0,
         0,
         {},
         {{L"dev\\good.txt", "good"}},
         {L"CON", L"NUL\\a.txt", L"COM1.txt", L"sub\\prn.log", L"Lpt9 .dat", L"conout$", L"aux..\\a.txt",
          L"dev\\b.txt", L"dev\\Com3."},
         2,
         nullptr,
         nullptr},

        {"a thousand keys naming one sub-index folder, each with a thousand naming one below it",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             // One folder however its name is spelt: case, either separator, "." parts, trailing dots.
             auto branch = [](const std::wstring& name, const std::string& check) {
                 const std::wstring upper(1, static_cast<wchar_t>(name[0] - L'a' + L'A'));
                 const std::wstring spellings[] = {name + L"/", L"./" + name + L"/", name + L"\\",
                                                   name + L"./", upper + L"/"};
                 std::string text = "[info]\r\nc=1000\r\n";
                 for (int i = 0; i < 1000; ++i)
                     text += "p" + std::to_string(i) + "=" + Narrow(spellings[i % 5]) + "\r\nm" +
                             std::to_string(i) + "=" + check + "\r\n";
                 return text;
             };
             const std::string leaf =
                 tree.Index(L"a/b/", tree.File(L"a/b/", "f", L"leaf.txt", "leaf", "rep"));
             const std::string a = tree.Index(L"a/", branch(L"b", leaf));
             tree.Index(L"", branch(L"a", a));
         },
         {L"tc"},
         L"-update:0",
         1,
         {L"indextc.dat的子索引A/已读取过，已跳过", L"a/index.dat的子索引./b/已读取过，已跳过",
          L"更新文件：rep\\leaf.txt 成功"},
         1,
         0,
         {},
         {{L"rep\\leaf.txt", "leaf"}},
         {},
         4,
         nullptr,
         [](QorupdFolder& program, const std::wstring&) {
             // One line for each repeated key, and the walk below it is not repeated.
             size_t skipped = 0;
             for (const auto& line : program.LogMessages())
                 if (line.find(L"已读取过，已跳过") != std::wstring::npos) ++skipped;
             EXPECT_EQ(1998u, skipped);
             EXPECT_LT(program.FileText(L"log\\qorupdate.log").size(), 1024u * 1024);
         }},

        {"refused entries beside a good one fail the channel; the next channel still runs",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             tree.Index(L"", RefusedBesideGood(tree));
             PlainChannel(server, L"tc2", L"next.txt", "nx", "next");
         },
         {L"tc", L"tc2"},
         L"-update:0",
         kUnsafe,
         {L"索引项[r1]的FN不安全，已跳过：..\\" + escape + L".txt", L"索引项[r2]的LP不安全，已跳过：..\\..",
          L"索引项[r3]的LP不安全，已跳过：..", L"索引项[r4]的FN不安全，已跳过：C:" + escape + L".txt",
          L"索引项[r5]的RP不安全，已跳过：../../", L"频道tc中5个不安全的索引项未更新，升级未完成",
          L"更新文件：ok\\kept.txt 成功", L"更新文件：nx\\next.txt 成功"},
         1,
         0,
         {},
         {{L"ok\\kept.txt", "kept"}, {L"nx\\next.txt", "next"}},
         {},
         4,
         nullptr,
         nullptr},

        {"refused entries whose good neighbour is already current: not up to date either",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             tree.Index(L"", RefusedBesideGood(tree));
         },
         {L"tc"},
         L"-update:0",
         kUnsafe,
         {L"频道tc中5个不安全的索引项未更新，升级未完成"},
         0,
         0,
         {{L"ok\\kept.txt", "kept"}},
         {{L"ok\\kept.txt", "kept"}},
         {},
         1,
         nullptr,
         nullptr},

        {"a folder link where a listed file belongs",
         [](const ServerFolder& server) {
             HandTree tree(L"tc", ChannelFolder(server, L"tc"));
             tree.Index(L"", tree.File(L"", "l1", L"held", "new", "lnk") +
                                 tree.File(L"", "l2", L"fine.txt", "fine", "lnk"));
         },
         // Wine cannot remove a link to a folder that holds something (Windows removes it and the
         // file takes its place, one request more), so here the entry is left alone.
         {L"tc"},
         L"-update:0",
         1,
         {L"更新文件：lnk\\fine.txt 成功"},
         1,
         0,
         {},
         {{L"lnk\\fine.txt", "fine"}},
         {},
         2,
         [](QorupdFolder& program, const std::wstring& outside) {
             ASSERT_TRUE(qortest::WriteFileBytes(outside + L"keep.txt", "not ours"));
             ASSERT_TRUE(::CreateDirectoryW((program / L"lnk").c_str(), nullptr));
             ASSERT_TRUE(MakeFolderLink(program / L"lnk\\held", outside.substr(0, outside.size() - 1)));
         },
         [](QorupdFolder& program, const std::wstring& outside) {
             // Never emptied through the link, and the entry's module-log line is finished.
             EXPECT_EQ("not ours", qortest::ReadFileBytes(outside + L"keep.txt"));
             EXPECT_THAT(qortest::ListNames(outside.substr(0, outside.size() - 1)),
                         ::testing::ElementsAre(L"keep.txt"));
             // Each module-log write is a line of its own behind a 20-character time stamp.
             const std::string moduleLog = program.FileText(L"log\\qorupd.log");
             const size_t entry = moduleLog.find(" lnk\\held" + std::string(52, ' ') + " \r\n");
             ASSERT_NE(std::string::npos, entry) << moduleLog;
             const size_t next = moduleLog.find("\r\n", entry) + 2 + 20;
             EXPECT_EQ("Up-to-date", moduleLog.substr(next, 10)) << moduleLog;
         }},

        {"channel names from the registry and the host that are not plain names",
         [](const ServerFolder& server) { PlainChannel(server, L"tc", L"n.txt", "nm", "n"); },
         {L"..", L"a\\\\b", L"x\\\\..\\\\..\\\\..\\\\" + escape, L"CON", L"c:d", L"a\\u0001b", L"tc"},
         L"-update:0",
         kUnsafe,
         {L"升级频道名称不安全，已跳过：..", L"升级频道名称不安全，已跳过：a\\b",
          L"升级频道名称不安全，已跳过：x\\..\\..\\..\\" + escape, L"升级频道名称不安全，已跳过：CON",
          L"升级频道名称不安全，已跳过：c:d", L"升级频道名称不安全，已跳过：a?b",
          L"更新文件：nm\\n.txt 成功"},
         1,
         0,
         {},
         {{L"nm\\n.txt", "n"}},
         {},
         2,
         nullptr,
         [](QorupdFolder& program, const std::wstring&) {
             // Nothing of the refused channels in the staging folder either.
             std::vector<std::wstring> names = qortest::ListNames(program / L"update");
             // The channel's own index validators are there unless it was fetched within the
             // second it was published.
             names.erase(std::remove(names.begin(), names.end(), L"indextc.dat.validators"), names.end());
             std::sort(names.begin(), names.end());
             EXPECT_THAT(names, ::testing::ElementsAre(L"indextc.dat", L"indextc.txt", L"nm"));
             EXPECT_EQ(std::vector<std::wstring>{L"tc"}, program.Channels());
         }},

        {"a channel name from the description of the feature being enabled",
         [](const ServerFolder&) {},
         {escape + L"\\\\..\\\\..\\\\..\\\\" + escape},
         L"-install:1",
         kUnsafe,
         {L"升级频道名称不安全，已跳过：" + escape + L"\\..\\..\\..\\" + escape},
         0,
         0,
         {},
         {},
         {},
         0,
         nullptr,
         [](QorupdFolder& program, const std::wstring&) {
             EXPECT_FALSE(program.Has(L"update"));
             // Refused before it reached the member service's list of registered modules.
             EXPECT_EQ(L"", RegisteredText());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunRow(row);
    }
}

}  // namespace qortest
