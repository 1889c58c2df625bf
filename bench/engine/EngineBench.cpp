// Benchmark driver for the update engine; lives in a program folder of its own.
//   engine_bench update <channel>        one RunUpdateJob over the channel: result and seconds
//   engine_bench phases <channel>        the same, timed by phase (index, download, apply)
//   engine_bench unpack <packed> <out>   one UnpackFile: peak memory of the process
//   engine_bench transfer <url> <file>   one HttpTransfer into the download target, as an
//                                        installer package arrives: result, seconds and the
//                                        receive buffer it asks libcurl for (0: libcurl's own)
//   engine_bench installer <name> <url>  one installer job: the package at <url> into
//                                        zemapp\<name>\setup.exe with the job's attempts (then
//                                        checked, and run when signed): result and seconds
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/ApplyFiles.h"
#include "engine/ChannelDownload.h"
#include "engine/InstallerJob.h"
#include "engine/IndexWalk.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/progress/ProgressState.h"
#include "platform/TextConvert.h"
#include "transfer/HttpTransfer.h"
#include "transfer/QorWebFile.h"
#include "transfer/TransferSession.h"
#include "transfer/UnpackFile.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

void PrintMemory(const char* label) {
    PROCESS_MEMORY_COUNTERS m = {sizeof m};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &m, sizeof m);
    std::printf("%s peak_working_set_mib=%.1f peak_private_mib=%.1f\n", label,
                m.PeakWorkingSetSize / 1048576.0, m.PeakPagefileUsage / 1048576.0);
}

constexpr long kReceiveBuffer = qor::kReceiveBufferBytes;
// The body goes into the download target over a session's handle, with the job's stop flag, as an
// installer package arrives.
int TransferOnce(const char* url, const wchar_t* path) {
    qor::TransferSession session;
    qor::TransferOptions options;
    options.session = &session;
    qor::CQorWebFile target;
    target.path = path;
    target.cancelFlag = qor::StopFlag();
    return qor::HttpTransfer(url, &target, options);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"update") == 0) {
        std::vector<std::wstring> channels{argv[2]};
        qor::UpdateJobParams params;
        params.modules = &channels;
        double start = Now();
        int result = qor::RunUpdateJob(&params);
        std::printf("result=%d seconds=%.3f\n", result, Now() - start);
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"phases") == 0) {  // where the time of one channel goes
        qor::ProgressState progress;
        qor::UpdateJob job(&progress);
        job.channel = argv[2];
        double t0 = Now();
        int r = qor::FetchChannelIndex(job);
        double t1 = Now();
        if (r == 0) r = qor::DownloadChannelFiles(job);
        double t2 = Now();
        if (r == 0) r = qor::ApplyChannelFiles(job);
        double t3 = Now();
        std::printf("result=%d entries=%u index=%.3f download=%.3f apply=%.3f\n", r,
                    static_cast<unsigned>(job.entries.size()), t1 - t0, t2 - t1, t3 - t2);
        return 0;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"unpack") == 0) {
        PrintMemory("before");
        double start = Now();
        bool ok = qor::UnpackFile(argv[2], argv[3]);
        std::printf("unpack ok=%d seconds=%.3f\n", ok ? 1 : 0, Now() - start);
        PrintMemory("after");
        return ok ? 0 : 1;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"transfer") == 0) {
        const std::string url = qor::ToUtf8(argv[2]);
        double start = Now();
        int result = TransferOnce(url.c_str(), argv[3]);
        std::printf("result=%d seconds=%.3f receive_buffer=%ld\n", result, Now() - start, kReceiveBuffer);
        return result == 0 ? 0 : 1;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"installer") == 0) {
        qor::ProgressState progress;
        qor::UpdateJob job(&progress);
        job.channel = argv[2];
        job.package = argv[3];
        double start = Now();
        int result = qor::RunInstallerJob(&job);
        std::printf("result=%d seconds=%.3f\n", result, Now() - start);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: engine_bench update <channel> | phases <channel> | unpack <packed> <out> |"
                 " transfer <url> <file> | installer <name> <url>\n");
    return 2;
}
