// Network faults against the real qorupd.exe: -update with the stand-in host naming a
// registered module, in a program folder of its own. Each fault leaves the line with the failing
// address and its code, the exit line, nothing changed outside "update", and a later run
// against the healthy server completes.
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "engine/DownloadAttempts.h"
#include "index/IndexEntryKeys.h"
#include "foundation/manifest/ReleaseKey.h"
#include "platform/MemberRegistry.h"
#include "tests/faults/FaultSupport.h"
#include "tests/standins/StandinFolder.h"
#include "tests/support/Process.h"
#include "tests/support/QorverDat.h"
#include "tools/qorpub/ChannelSigning.h"
#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/Md5.h"
#include "transfer/UnpackFile.h"

namespace qortest {

namespace {

using qor::kModuleListValue;
using qor::kQorKey;
// The single-instance lock is named by the argument text: a switch nobody else passes keeps this
// run from meeting another test's run of the same feature.
const wchar_t kArguments[] = L"-update:5 -faultsuite";

// The registered module list of the prefix, put back afterwards.
class RegisteredModules {
public:
    RegisteredModules() {
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kQorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        had_ = ::RegQueryValueExW(key, kModuleListValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (had_) {
            saved_.resize(size);
            ::RegQueryValueExW(key, kModuleListValue, nullptr, &type_, reinterpret_cast<BYTE*>(&saved_[0]),
                               &size);
        }
        ::RegCloseKey(key);
    }
    ~RegisteredModules() {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegDeleteValueW(key, kModuleListValue);
        if (had_)
            ::RegSetValueExW(key, kModuleListValue, 0, type_, reinterpret_cast<const BYTE*>(saved_.data()),
                             static_cast<DWORD>(saved_.size()));
        ::RegCloseKey(key);
    }
    void Set(const std::wstring& list) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        ::RegSetValueExW(key, kModuleListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                         static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

private:
    bool had_ = false;
    DWORD type_ = REG_SZ;
    std::string saved_;
};

// qorupd.exe with the stand-in host beside it; feature 5 is the module "nx".
class ProgramCopy {
public:
    ProgramCopy() : folder_(ExeFolder() + L"prog\\") {
        RemoveTree(folder_.substr(0, folder_.size() - 1));
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        ok_ =
            ::CopyFileW(qortest::WindowsPath(QOR_QORUPD_EXE).c_str(), (folder_ + L"qorupd.exe").c_str(),
                        FALSE) &&
            ::CopyFileW((qortest::StandinBuildFolder() + L"qorcore.dll").c_str(),
                        (folder_ + L"qorcore.dll").c_str(), FALSE) &&
            qortest::WriteUtf8File(
                folder_ + L"qorstandin.ini",
                L"[qorcore]\r\nsupported=6,7,8\r\n[features]\r\n5={\"m\":\"nx\",\"n\":\"fault\"}\r\n", true);
    }
    bool Ok() const { return ok_; }
    const std::wstring& Folder() const { return folder_; }
    void SetServer(const std::string& url, const std::string& pubkey = std::string()) const {
        qortest::QorverSettings settings;
        settings.server = url;
        settings.log = true;
        settings.pubkey = pubkey;
        qortest::WriteQorverDat(folder_ + L"qorver.dat", settings);
    }
    // Runs it with the arguments; its exit code, or qortest::kRunFailed when it did not end
    // within a minute.
    DWORD Run(const std::wstring& arguments) const {
        return qortest::RunProgram(folder_ + L"qorupd.exe", arguments);
    }
    std::wstring UpdateLog() const { return folder_ + L"log\\qorupdate.log"; }

private:
    std::wstring folder_;
    bool ok_ = false;
};

// The program copy with "nx" registered, published in a new version, the old one beside it.
struct NxProgram {
    ProgramCopy program;
    RegisteredModules registered;
    TwoVersionChannel channel{L"nx", {{L"big.bin", 200000}, {L"small.txt", 3000}}};
    NxProgram() {
        registered.Set(L"nx");
        channel.SetProgramFolder(program.Folder());
    }
    bool Ok() const { return program.Ok() && channel.Published(); }
};

// The bytes of every file below `folder`, and the names of those ending in `suffix`.
uint64_t FolderBytes(const std::wstring& folder, std::vector<std::wstring>* named = nullptr,
                     const std::wstring& suffix = std::wstring()) {
    uint64_t total = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            total += FolderBytes(folder + L"\\" + name, named, suffix);
            continue;
        }
        total += (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        if (named && !suffix.empty() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            named->push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return total;
}

// One run, watched while it goes: how long it took, the most "update" held, its peak working set.
struct WatchedRun {
    DWORD exit = qortest::kRunFailed;
    double seconds = 0;
    uint64_t mostInUpdate = 0;
    size_t peakWorkingSet = 0;
};
// A run whose "update" grows past `mostInUpdate` is ended there (it would fill the disk).
WatchedRun RunWatched(const ProgramCopy& program, const std::wstring& arguments, DWORD limitMs,
                      uint64_t mostInUpdate = UINT64_MAX) {
    WatchedRun run;
    const auto start = std::chrono::steady_clock::now();
    qortest::ChildProcess process(program.Folder() + L"qorupd.exe", arguments);
    if (!process.Started()) return run;
    const ULONGLONG end = ::GetTickCount64() + limitMs;
    bool ended = false;
    // Sampled while it runs: the system keeps no counters for a process that has ended.
    auto sample = [&] {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (::GetProcessMemoryInfo(process.Handle(), &counters, sizeof counters))
            run.peakWorkingSet =
                std::max({run.peakWorkingSet, static_cast<size_t>(counters.PeakWorkingSetSize),
                          static_cast<size_t>(counters.WorkingSetSize)});
        const uint64_t now = FolderBytes(program.Folder() + L"update");
        if (now > run.mostInUpdate) run.mostInUpdate = now;
    };
    while (!(ended = process.Wait(50)) && ::GetTickCount64() < end && run.mostInUpdate <= mostInUpdate)
        sample();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ended) run.exit = process.ExitCode();
    return run;
}

// A file too large to keep twice in memory, written in blocks of noise as it is made: its content
// only as the zlib stream the server sends (stored blocks, so packing costs nothing), its MD5, CRC-32
// and size.
struct LargeNoiseFile {
    uint8_t md5[16] = {};
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t packedSize = 0;
};
bool WriteLargeNoiseStream(const std::wstring& path, uint64_t size, LargeNoiseFile* made) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    z_stream stream{};
    if (deflateInit(&stream, Z_NO_COMPRESSION) != Z_OK) {
        std::fclose(out);
        return false;
    }
    std::vector<uint64_t> block(128 * 1024);  // 1 MiB
    std::vector<unsigned char> packed(block.size() * 8 + 4096);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    qor::Md5 md5;
    bool ok = true;
    for (uint64_t done = 0; ok && done < size;) {
        for (uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const uInt n = static_cast<uInt>(std::min<uint64_t>(block.size() * 8, size - done));
        done += n;
        md5.Update(block.data(), n);
        made->crc = static_cast<uint32_t>(crc32(made->crc, reinterpret_cast<const Bytef*>(block.data()), n));
        stream.next_in = reinterpret_cast<Bytef*>(block.data());
        stream.avail_in = n;
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = packed.data();
            stream.avail_out = static_cast<uInt>(packed.size());
            deflate(&stream, flush);
            const size_t produced = packed.size() - stream.avail_out;
            ok = std::fwrite(packed.data(), 1, produced, out) == produced;
        } while (ok && stream.avail_out == 0);
    }
    made->packedSize = stream.total_out;
    made->size = size;
    md5.Finish(made->md5);
    deflateEnd(&stream);
    return std::fclose(out) == 0 && ok;
}

// The MD5 of a file read in blocks; false when it cannot be read.
bool Md5OfFile(const std::wstring& path, uint8_t digest[16], uint64_t* size) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) return false;
    qor::Md5 md5;
    std::vector<unsigned char> block(1024 * 1024);
    *size = 0;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) != 0; *size += n)
        md5.Update(block.data(), n);
    std::fclose(in);
    md5.Finish(digest);
    return true;
}

}  // namespace

// Servers that would fill the disk or keep the run alive: every body is refused at its bound
// while it arrives (or before, by its length), every transfer ends by its deadline, the reason is
// logged, "update" never holds much more than the bound while the run goes and nothing of the
// refused body afterwards, and the peak working set stays near a normal run's.
TEST(ExeFaults, HostileBodiesEndAtTheirBoundsAndLeaveNothingBehind) {
    NxProgram nx;
    ASSERT_TRUE(nx.Ok());
    const ProgramCopy& program = nx.program;
    TwoVersionChannel& channel = nx.channel;
    // Signed as well: the rows with the key meet a signed channel, the others the same tree unsigned.
    qor::SecretKey key;
    ASSERT_TRUE(qor::GenerateKeyPair(&key));
    qor::SignOptions sign;
    sign.outputRoot = qortest::WwwPath(kFaultsWww);
    sign.channel = L"nx";
    ASSERT_TRUE(qor::SignChannel(sign, key).ok);
    const std::string pubkey = qor::PublicKeyText(key.Public());

    channel.ResetToOld();
    program.SetServer(HealthyServerUrl());
    const WatchedRun normal = RunWatched(program, kArguments, 60000);
    ASSERT_EQ(0u, normal.exit);
    ASSERT_TRUE(channel.AllNew());

    const uint64_t kMiB = 1024 * 1024;
    enum What { kIndex, kFile, kManifest, kSignedIndex };
    const struct {
        const char* fault;
        const char* mode;
        What what;
        const wchar_t* code;    // the failure line's code or text
        const wchar_t* reason;  // the transfer's own line before it
        uint64_t bound;         // what "update" may hold beyond its kept files while the run goes
        double seconds;         // the run ends within this
    } cases[] = {
        {"exe: an index that never ends", "endless", kIndex, L"63", L"服务器应答超过上限",
         qor::kMaxPackedSize, 60},
        {"exe: an index announcing 2^40 bytes", "huge", kIndex, L"63",
         L"服务器应答长度1099511627776字节超过上限", 0, 20},
        {"exe: an endless chunked index", "chunked", kIndex, L"63", L"服务器应答超过上限",
         qor::kMaxPackedSize, 60},
        {"exe: a 1 GiB index made on the fly", "gib", kIndex, L"63", L"服务器应答超过上限",
         qor::kMaxPackedSize, 60},
        {"exe: a file of endless empty zlib blocks", "zempty", kFile, L"63", L"服务器应答超过上限",
         200 * 1024, 20},
        {"exe: an index trickling 2 bytes a second", "trickle", kIndex, L"28", L"服务器应答过慢", 0,
         qor::kDownloadAttempts * (qor::kGraceSeconds + 3.0) + 10},
        {"exe: a signed channel's manifest past 64 MiB", "chunked", kManifest, L"63", L"服务器应答超过上限",
         64 * kMiB, 60},
        {"exe: a signed index past its signed size", "chunked", kSignedIndex, L"与频道签名清单不符",
         L"服务器应答超过上限", 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate(program.Folder());
        const std::wstring match = c.what == kFile       ? channel.ServerName(L"big.bin")
                                   : c.what == kManifest ? L"indexnx.sig"
                                                         : L"indexnx.dat";
        const bool signedRun = c.what == kManifest || c.what == kSignedIndex;
        const std::string base = qortest::FaultUrl("/www/" + std::string(c.mode) + "/" + qor::ToUtf8(match) +
                                                   "/" + qor::ToUtf8(kFaultsWww));
        program.SetServer(base, signedRun ? pubkey : std::string());
        LogTail log(program.UpdateLog());
        const WatchedRun run = RunWatched(program, kArguments, static_cast<DWORD>(c.seconds * 1000) + 30000,
                                          c.bound + 64 * kMiB);
        const std::wstring address = qor::FromUtf8(base) + L"/dravo/2011/addval/nx/" + match;
        const std::wstring line =
            c.what == kFile ? L"下载文件:" + address + L" 本地文件:nx\\big.bin 失败，错误码" + c.code
            : c.what == kManifest ? L"下载频道签名清单" + address + L"失败，错误码：" + c.code
            : c.what == kIndex    ? L"下载升级信息文件" + address + L"失败，错误码：" + c.code
                                  : L"升级信息文件" + address + c.code;
        std::vector<std::wstring> fresh;
        const uint64_t left = FolderBytes(program.Folder() + L"update", &fresh, L".new");
        const bool logged = log.Has(c.reason) && log.Has(line) && log.Has(L"程序正常退出");
        const bool inTime = run.exit == 0 && run.seconds <= c.seconds;
        // Beyond the bound: the kept indexes and staging copies of a run, well below a MiB here.
        const bool bounded = run.mostInUpdate <= c.bound + kMiB && left < kMiB && fresh.empty();
        const bool lean = run.peakWorkingSet != 0 && run.peakWorkingSet <= normal.peakWorkingSet + 64 * kMiB;
        const bool unchanged = SnapshotOutsideUpdate(program.Folder()) == before && channel.AllOld();
        EXPECT_TRUE(logged) << qor::ToUtf8(log.Text());
        EXPECT_TRUE(inTime) << run.exit << ", " << run.seconds << " s";
        EXPECT_TRUE(bounded) << run.mostInUpdate << " bytes at most, " << left << " left";
        EXPECT_TRUE(lean) << run.peakWorkingSet << " bytes at the peak, " << normal.peakWorkingSet
                          << " in a normal run";
        EXPECT_TRUE(unchanged);
        std::printf("%s: %.1f s, update at most %llu bytes, peak working set %zu KiB (normal run %zu KiB)\n",
                    c.fault, run.seconds, static_cast<unsigned long long>(run.mostInUpdate),
                    run.peakWorkingSet / 1024, normal.peakWorkingSet / 1024);
        RecordFault(c.fault, logged && inTime && bounded && lean && unchanged, channel.Lost());
    }
}

TEST(ExeFaults, NetworkFaultsEndTheRunCleanlyAndAHealthyRunCompletes) {
    NxProgram nx;
    ASSERT_TRUE(nx.Ok());
    const ProgramCopy& program = nx.program;
    TwoVersionChannel& channel = nx.channel;

    const struct {
        const char* fault;
        const char* mode;
        bool file;  // the fault hits big.bin, otherwise the top index
        int code;   // the code in the failure line
    } cases[] = {
        {"exe: connection closed mid-body", "cut", true, 18},
        {"exe: corrupted .dat", "corrupt", true, 89},
        {"exe: HTTP 503 for the index", "s503", false, 503},
        {"exe: redirect loop", "loop", true, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        channel.ResetToOld();
        const std::map<std::wstring, std::string> before = SnapshotOutsideUpdate(program.Folder());
        const std::wstring match = c.file ? channel.ServerName(L"big.bin") : L"indexnx.dat";
        program.SetServer(qortest::FaultUrl("/www/" + std::string(c.mode) + "/" + qor::ToUtf8(match) + "/" +
                                            qor::ToUtf8(kFaultsWww)));
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(kArguments);
        const std::wstring address = qor::FromUtf8(qortest::FaultUrl("/www/")) + qor::FromUtf8(c.mode) +
                                     L"/" + match + L"/" + kFaultsWww + L"/dravo/2011/addval/nx/" +
                                     (c.file ? match : L"indexnx.dat");
        const std::wstring line =
            c.file ? L"下载文件:" + address + L" 本地文件:nx\\big.bin 失败，错误码" + std::to_wstring(c.code)
                   : L"下载升级信息文件" + address + L"失败，错误码：" + std::to_wstring(c.code);
        const bool logged = log.Has(line) && log.Has(L"程序正常退出");
        const bool unchanged = SnapshotOutsideUpdate(program.Folder()) == before;
        EXPECT_EQ(exit, 0u);
        EXPECT_TRUE(logged) << qor::ToUtf8(log.Text());
        EXPECT_TRUE(unchanged);

        program.SetServer(HealthyServerUrl());
        const DWORD healthy = program.Run(kArguments);
        EXPECT_EQ(healthy, 0u);
        EXPECT_TRUE(channel.AllNew());
        RecordFault(c.fault, exit == 0 && logged && unchanged && healthy == 0 && channel.AllNew(),
                    channel.Lost());
    }
}

TEST(ExeFaults, ProbeAndMainThreadRacingForTheHostAroundTheEndOfTheWait) {
    ProgramCopy program;
    ASSERT_TRUE(program.Ok());
    RegisteredModules registered;
    registered.Set(L"nx");
    TwoVersionChannel channel(L"nx", {{L"small.txt", 3000}});
    ASSERT_TRUE(channel.Published());
    channel.SetProgramFolder(program.Folder());
    program.SetServer(HealthyServerUrl());
    // The probe thread's load or probe ends just before, at or just after the entry stops waiting
    // for it (1500 ms), so the main thread's own use of the host meets it at every stage.
    const struct {
        int initDelay, probeDelay;
    } cases[] = {{1450, 0}, {1500, 0}, {1550, 0}, {0, 1490}, {0, 1510}};
    for (const auto& c : cases) {
        const std::string name = "exe: host wanted by the probe and main threads, load " +
                                 std::to_string(c.initDelay) + " ms, probe " + std::to_string(c.probeDelay) +
                                 " ms";
        SCOPED_TRACE(name);
        channel.ResetToOld();
        ASSERT_TRUE(qortest::WriteUtf8File(program.Folder() + L"qorstandin.ini",
                                           L"[qorcore]\r\nsupported=6,7,8\r\ninitdelay=" +
                                               std::to_wstring(c.initDelay) + L"\r\nprobedelay=" +
                                               std::to_wstring(c.probeDelay) +
                                               L"\r\n[features]\r\n5={\"m\":\"nx\",\"n\":\"fault\"}\r\n",
                                           true));
        ::DeleteFileW((program.Folder() + L"qorstandin.log").c_str());
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(L"-install:5 -faultsuite");
        size_t loads = 0;
        for (const std::wstring& line : qortest::ReadUtf8Lines(program.Folder() + L"qorstandin.log"))
            if (line.rfind(L"qorcore load", 0) == 0) ++loads;
        EXPECT_EQ(exit, 0u);
        EXPECT_EQ(loads, 1u);
        EXPECT_TRUE(log.Has(L"程序正常退出"));
        EXPECT_TRUE(channel.AllNew());
        RecordFault(name, exit == 0 && loads == 1 && log.Has(L"程序正常退出") && channel.AllNew(),
                    channel.Lost());
    }
}

TEST(ExeFaults, MutatedCommandLinesEndTheProgramCleanlyAndWriteOnlyInItsFolder) {
    ProgramCopy program;
    ASSERT_TRUE(program.Ok());
    // No host component: whatever the switches ask for, the run finds no work, so no dialog opens.
    ASSERT_TRUE(::DeleteFileW((program.Folder() + L"qorcore.dll").c_str()));
    program.SetServer(HealthyServerUrl());
    const std::wstring parent = program.Folder() + L"..";
    const std::vector<std::wstring> parentBefore = ListNames(parent);
    const std::vector<std::wstring> seeds = {L"-update:5 -show:590", L"-install:7 -qorinit:3&12 -show:0",
                                             L"-update -qorinit:4294967296&-1",
                                             L"-install:\"7\" -update:abc"};
    const std::wstring pieces[] = {L"-",
                                   L"/",
                                   L":",
                                   L"&",
                                   L" ",
                                   L"\"",
                                   L"\\",
                                   L"%s",
                                   L"-show:",
                                   L"-install:",
                                   L"-update:",
                                   L"9999999999",
                                   std::wstring(300, L'x'),
                                   L"..\\..\\"};
    unsigned x = 0x5eed1u;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    int survived = 0;
    const int kRuns = 30;
    for (int i = 0; i < kRuns; ++i) {
        std::wstring text = seeds[next() % seeds.size()];
        for (int k = 1 + next() % 4; k > 0; --k) {
            const std::wstring& piece = pieces[next() % (sizeof pieces / sizeof pieces[0])];
            text.insert(next() % (text.size() + 1), piece);
        }
        text += L" -faultsuite" + std::to_wstring(i);  // a lock of its own for every run
        SCOPED_TRACE(qor::ToUtf8(text));
        LogTail log(program.UpdateLog());
        const DWORD exit = program.Run(text);
        const bool ended = exit == 0 && log.Has(L"程序正常退出");
        EXPECT_TRUE(ended) << exit;
        if (ended) ++survived;
    }
    EXPECT_EQ(ListNames(parent), parentBefore);
    RecordFault("exe: mutated command lines", survived == kRuns && ListNames(parent) == parentBefore, 0);
}

// The switch text names one lock, the program folder another: a run with another text on the same
// folder waits for the first job to end and fetches nothing beside it, then runs.
TEST(ExeFaults, RunsOfOtherSwitchTextsOnOneFolderTakeTurns) {
    NxProgram nx;
    ASSERT_TRUE(nx.Ok());
    const ProgramCopy& program = nx.program;
    TwoVersionChannel& channel = nx.channel;
    channel.ResetToOld();
    const std::wstring big = channel.ServerName(L"big.bin");
    const std::wstring release = FaultChannelFolder(L"nx") + big + L".release";
    ::DeleteFileW(release.c_str());
    program.SetServer(qortest::FaultUrl("/www/hold/" + qor::ToUtf8(big) + "/" + qor::ToUtf8(kFaultsWww)));
    const std::wstring faultLog = qortest::ServersDir() + L"\\fault.log";
    const size_t mark = qortest::ReadFileBytes(faultLog).size();
    auto requests = [&](const std::wstring& name) {
        // The request lines for the file itself (the match part of every address names it too).
        const std::string since = qortest::ReadFileBytes(faultLog).substr(mark),
                          part = "/nx/" + qor::ToUtf8(name) + " HTTP";
        size_t n = 0;
        for (size_t at = since.find(part); at != std::string::npos; at = since.find(part, at + 1)) ++n;
        return n;
    };
    auto waitFor = [](const std::function<bool()>& done, DWORD ms) {
        for (const ULONGLONG end = ::GetTickCount64() + ms; !done(); ::Sleep(50))
            if (::GetTickCount64() > end) return false;
        return true;
    };
    LogTail log(program.UpdateLog());

    qortest::ChildProcess first(program.Folder() + L"qorupd.exe", kArguments);
    ASSERT_TRUE(first.Started());
    // Its job holds the folder while the file's second half is held back.
    ASSERT_TRUE(waitFor([&] { return requests(big) == 1; }, 20000));
    qortest::ChildProcess second(program.Folder() + L"qorupd.exe", L"-UPDATE:5 -faultsuite");
    ASSERT_TRUE(second.Started());
    const bool waited = waitFor([&] { return log.Has(L"另一个升级程序正在更新此程序目录"); }, 20000);
    EXPECT_TRUE(waited);
    ::Sleep(1000);
    EXPECT_FALSE(second.Wait(0)) << "the second run did not wait";
    EXPECT_EQ(1u, requests(L"indexnx.dat")) << "the second run fetched beside the first";

    ASSERT_TRUE(WriteFileBytes(release, "go"));
    const bool ended = first.Wait(30000) && second.Wait(30000);
    ::DeleteFileW(release.c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(0u, first.ExitCode());
    EXPECT_EQ(0u, second.ExitCode());
    EXPECT_TRUE(channel.AllNew());
    // The second job starts only after the first's last line, and finds everything current.
    const std::wstring text = log.Text();
    const size_t done = text.find(L"更新成功，已升级到最新版本"),
                 turn = text.find(L"另一个升级程序已结束，开始升级");
    EXPECT_NE(std::wstring::npos, done);
    EXPECT_NE(std::wstring::npos, turn);
    EXPECT_LT(done, turn) << qor::ToUtf8(text);
    EXPECT_NE(std::wstring::npos, text.find(L"目前已是最新版本", turn)) << qor::ToUtf8(text);
    RecordFault("exe: -update:5 and -UPDATE:5 on one folder take turns",
                waited && ended && channel.AllNew() && done < turn && turn != std::wstring::npos,
                channel.Lost());
}

}  // namespace qortest

namespace qortest {

// A file of 1 GiB with maxfile=2048, served by nginx as the channel's one entry: it arrives byte
// for byte, nothing but its one staging copy is left in "update", and the run's peak working set
// stays within 64 MiB of a run that delivers the channel's small files. Without maxfile= the same
// entry is refused by its length (63).
TEST(ExeFaults, AFileOfOneGibArrivesWithMaxfileAndTheMemoryOfASmallRun) {
    constexpr uint64_t kMiB = 1024 * 1024, kSize = 1024 * kMiB;
    // The stream, the staging copy and the file in place: three copies at the peak.
    ULARGE_INTEGER free = {};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(ExeFolder().c_str(), &free, nullptr, nullptr));
    if (free.QuadPart < 4 * kSize) GTEST_SKIP() << "less than 4 GiB free beside the tests";
    NxProgram nx;
    ASSERT_TRUE(nx.Ok());
    const ProgramCopy& program = nx.program;
    nx.channel.ResetToOld();
    program.SetServer(HealthyServerUrl());
    const WatchedRun small = RunWatched(program, kArguments, 60000);
    ASSERT_EQ(0u, small.exit);
    ASSERT_TRUE(nx.channel.AllNew());

    // The channel's index now names only the large file; its stream replaces the published files.
    const std::wstring channelFolder = FaultChannelFolder(L"nx");
    RemoveTree(channelFolder.substr(0, channelFolder.size() - 1));
    ::CreateDirectoryW(channelFolder.c_str(), nullptr);
    LargeNoiseFile made;
    const auto madeAt = std::chrono::steady_clock::now();
    const std::wstring streamPath = channelFolder + L"huge.z";
    ASSERT_TRUE(WriteLargeNoiseStream(streamPath, kSize, &made));
    const std::wstring check = qor::CheckValueFromDigest(made.md5, L"huge.bin");
    ASSERT_TRUE(::MoveFileW(streamPath.c_str(), (channelFolder + check).c_str()));
    std::printf("a stream of %llu bytes made in %.1f s\n", static_cast<unsigned long long>(made.packedSize),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - madeAt).count());
    qor::IndexEntryKeys keys;
    keys.fileName = L"huge.bin";
    keys.serverName = check;
    keys.localFolder = L"nx";
    keys.crc = made.crc;
    keys.fileSize = static_cast<uint32_t>(made.size);
    keys.serverFileSize = static_cast<uint32_t>(made.packedSize);
    ASSERT_TRUE(
        qor::PackBytes("\xEF\xBB\xBF" + qor::ToUtf8(L"[f00001]\r\n" + qor::FormatIndexEntryKeys(keys)),
                       channelFolder + L"indexnx.dat"));
    const std::wstring delivered = program.Folder() + L"nx\\huge.bin";
    const std::string address =
        qor::ToUtf8(qor::FromUtf8(HealthyServerUrl()) + L"/dravo/2011/addval/nx/" + check);

    const struct {
        int maxfile;  // maxfile=, left out when 0
        bool arrives;
        const char* line;  // the entry's line
    } cases[] = {
        {0, false, "失败，错误码63"},
        {2048, true, "成功"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxfile);
        ::DeleteFileW(delivered.c_str());
        RemoveTree(program.Folder() + L"update");
        QorverSettings settings;
        settings.server = HealthyServerUrl();
        settings.log = true;
        settings.maxfile = c.maxfile;
        ASSERT_TRUE(WriteQorverDat(program.Folder() + L"qorver.dat", settings));
        LogTail log(program.UpdateLog());
        // The staging copy, and the stream's bytes that resume keeps while it arrives.
        const WatchedRun run = RunWatched(program, kArguments, 240000, 2 * kSize + 64 * kMiB);
        std::vector<std::wstring> fresh;
        const uint64_t left = FolderBytes(program.Folder() + L"update", &fresh, L".new");
        uint8_t digest[16] = {};
        uint64_t size = 0;
        const bool there = Md5OfFile(delivered, digest, &size);
        EXPECT_EQ(0u, run.exit);
        EXPECT_TRUE(log.Has(L"下载文件:" + qor::FromUtf8(address) + L" 本地文件:nx\\huge.bin " +
                            qor::FromUtf8(c.line)))
            << qor::ToUtf8(log.Text());
        EXPECT_EQ(c.arrives, there);
        if (c.arrives) {
            EXPECT_EQ(kSize, size);
            EXPECT_EQ(0, std::memcmp(digest, made.md5, sizeof digest));
        }
        // What stays in "update": the staging copy a delivered file keeps for the next run, and no
        // more (a refused one leaves nothing).
        EXPECT_LT(left, (c.arrives ? kSize : 0) + kMiB);
        EXPECT_TRUE(fresh.empty());
        EXPECT_LE(run.peakWorkingSet, small.peakWorkingSet + 64 * kMiB)
            << run.peakWorkingSet << " bytes at the peak, " << small.peakWorkingSet << " for the small files";
        std::printf("maxfile=%d: %.1f s, peak working set %zu KiB (small files %zu KiB)\n", c.maxfile,
                    run.seconds, run.peakWorkingSet / 1024, small.peakWorkingSet / 1024);
    }
    ::DeleteFileW(delivered.c_str());
    RemoveTree(program.Folder() + L"update");
    RemoveTree(channelFolder.substr(0, channelFolder.size() - 1));
}

}  // namespace qortest
