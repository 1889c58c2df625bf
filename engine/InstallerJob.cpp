#include "engine/InstallerJob.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/DownloadAttempts.h"
#include "engine/PartialCopy.h"
#include "engine/StopRequest.h"
#include "engine/UpdateJob.h"
#include "foundation/log/LogWriter.h"
#include "foundation/progress/ProgressState.h"
#include "foundation/signing/CodeSigning.h"
#include "index/SafeName.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "transfer/HttpTransfer.h"
#include "transfer/Md5.h"
#include "transfer/PathFolders.h"
#include "transfer/QorWebFile.h"
#include "transfer/TransferSession.h"

namespace qor {

namespace {

constexpr wchar_t kFailedLine[] = L"下载：%s/(独立安装包/) 失败， 本地路径:%s";
constexpr wchar_t kDownloadedLine[] = L"下载：%s/(独立安装包/) 成功， 本地路径:%s";

// What the package's partial copy is named after: its address, which the random number of each
// request is not part of.
std::wstring PackageKey(const std::wstring& address) {
    const std::string text = ToUtf8(address);
    Md5 md5;
    md5.Update(text.data(), text.size());
    uint8_t digest[16];
    md5.Finish(digest);
    return Md5::ToHex(digest);
}

}  // namespace

InstallerPackage SplitInstallerPackage(const std::wstring& text) {
    size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) return {text, text};
    if (blank == 0) return {text, text.substr(1)};
    return {text.substr(0, blank), text.substr(blank + 1)};
}

std::wstring InstallerRequestAddress(const std::wstring& address, int number) {
    const size_t fragment = address.find(L'#');
    std::wstring request = address.substr(0, fragment);
    const size_t query = request.find(L'?');
    if (query == std::wstring::npos)
        request += L'?';
    else if (request.back() != L'?' && request.back() != L'&')
        request += L'&';
    request += L"rand=" + std::to_wstring(number);
    if (fragment != std::wstring::npos) request += address.substr(fragment);
    return request;
}

std::wstring InstallerPath(const std::wstring& channel) {
    // The channel is the "install" switch's text; it becomes a folder name and must stay one.
    if (!IsSafeRelativeName(channel)) return std::wstring();
    std::wstring folder = GetProgramFolder();
    if (folder.empty()) return std::wstring();
    folder.pop_back();  // the final backslash
    return folder + L"\\zemapp\\" + channel + L"\\setup.exe";
}

uint64_t MaxInstallerBytes() {
    const std::wstring folder = GetProgramFolder();
    UINT mib = folder.empty() ? 0
                              : ::GetPrivateProfileIntW(L"qor", L"maxinstaller", kDefaultMaxInstallerMiB,
                                                        (folder + L"qorver.dat").c_str());
    if (mib == 0 || mib > 4096) mib = kDefaultMaxInstallerMiB;
    return static_cast<uint64_t>(mib) * 1024 * 1024;
}

int RunInstallerJob(UpdateJob* job) {
    if (!job) return 0;
    ProgressState record(job->progress, 0.9);

    const std::wstring path = InstallerPath(job->channel);
    const InstallerPackage package = SplitInstallerPackage(job->package);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const std::wstring address = InstallerRequestAddress(package.address, std::rand());
    if (path.empty()) {
        WriteUpdateLog(kFailedLine, address.c_str(), path.c_str());
        return E_FAIL;
    }
    CreatePathFolders(path);

    // A confirmed cancel cuts the download under way and is looked at again before each step that
    // could lead to starting the installer: the user turned it down, and once started it is a
    // process of its own that outlives ours. A stopped job writes nothing more to the log, since
    // the end of the run may already have written its last line.
    CQorWebFile target;
    target.path = path;
    target.progress = &record;
    target.cancelFlag = StopFlag();
    // The attempts share one handle, so a retry may reuse the connection.
    TransferSession session;
    TransferOptions options;
    options.session = &session;
    options.maxBodyBytes = MaxInstallerBytes();
    const std::string request = ToAnsi(address);
    // What arrives is kept as it comes, and each attempt, this run's or a later one's, asks only for
    // the rest; an attempt that brought new bytes is not one of the three.
    const std::wstring key = PackageKey(package.address);
    DropPartialCopies(path, key);
    PartialCopy kept(target, PartialCopyPath(path, key));
    const int r = RunDownloadAttempts(
        &record, [&](bool*) { return kept.TransferRest(request, options); }, [&kept] { return kept.Kept(); });
    if (r == 0 || r == kBodyTooLargeResult) kept.Drop();
    // A package that did not arrive whole is not started; the partial copy keeps what came.
    if (r != 0) ::DeleteFileW(path.c_str());
    if (StopRequested()) return kStopRequestedResult;
    if (r != 0) {
        WriteUpdateLog(kFailedLine, address.c_str(), path.c_str());
        return E_FAIL;
    }
    WriteUpdateLog(kDownloadedLine, address.c_str(), path.c_str());

    // Held open without write or delete sharing from the check until the process has started, so
    // the file that runs is the file that was checked.
    UniqueFile pinned(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pinned || !IsSignedByMaker(path.c_str())) {
        // Code that failed its check is never left to be started by anyone else.
        pinned.Reset();
        ::DeleteFileW(path.c_str());
        if (StopRequested()) return kStopRequestedResult;
        WriteUpdateLog(kFailedLine, address.c_str(), path.c_str());
        return E_FAIL;
    }
    if (StopRequested()) return kStopRequestedResult;

    std::wstring commandLine = L"\"" + path + L"\" " + package.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started))
        return 0;
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    pinned.Reset();

    WriteUpdateLog(L"独立安装包开始进行安装");
    ::WaitForSingleObject(process.Get(), INFINITE);
    WriteUpdateLog(L"独立安装包安装完毕");
    return 0;
}

DWORD WINAPI InstallerJobThreadProc(void* job) {
    return static_cast<DWORD>(RunInstallerJob(static_cast<UpdateJob*>(job)));
}

}  // namespace qor
