// The engine benchmark's floor: the least work a full update, an up-to-date run and one large
// transfer need under the same Wine, done without the engine, so that run-bench can say how far
// the engine is from what the platform allows. Works in its own program folder, as the engine does.
//
//   engine_floor full <channel address> <channel> [--fixed]
//       One connection for everything: the top index into memory, then each listed file inflated
//       into its staging copy below update\ while it arrives, hashed on the way, its check value
//       compared, and the copy put in place with CopyFileW. --fixed adds the work the program must
//       keep: three update-log entries per file (each opens, writes and closes the log) and the
//       crash-safe apply (copy to a name beside the file, a probe of the file, the rename over it).
//   engine_floor uptodate <channel address> <channel>
//       The top index, then every listed file read and its CRC-32 compared.
//   engine_floor one <address> <file> [receive buffer bytes]
//       One transfer on one handle, the body written to the file as it comes; libcurl's own
//       receive buffer unless one is given.
// Every mode prints one line: "floor <mode> ... seconds=S"; exit code 0 only when all went well.
// The channel address ends with "/" (…/dravo/2011/addval/<channel>/).
#include <windows.h>

#include <curl/curl.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "transfer/CurlHandles.h"
#include "transfer/FileCheck.h"
#include "transfer/Md5.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace {

// Channel transfers take 256 KiB blocks instead of libcurl's 16 KiB: fewer callbacks and writes for
// the larger files, so less work.
constexpr long kFloorReceiveBuffer = 256 * 1024;

double Now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// A file of the index with what the floor needs of it.
struct FloorEntry {
    std::wstring name;       // FN
    std::wstring check;      // SFN: its name on the server and its check value
    std::wstring address;    // RP + SFN below the channel address
    std::wstring localPath;  // LP\FN
    uint32_t crc = 0;        // C
};

// A zlib stream inflated as it arrives; what comes out goes to Emit(bytes, size), which answers
// false to stop. Bytes after the stream's end are ignored, as uncompress ignores them.
class Inflater {
public:
    Inflater() { ok_ = started_ = ::inflateInit(&z_) == Z_OK; }
    ~Inflater() { ::inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Ready for the next stream, keeping the buffers.
    void Restart() {
        ok_ = started_ && ::inflateReset(&z_) == Z_OK;
        ended_ = false;
        total_ = 0;
    }

    template <typename Emit>
    bool Feed(const void* data, size_t size, Emit emit) {
        z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z_.avail_in = static_cast<uInt>(size);
        while (ok_ && !ended_ && z_.avail_in) {
            z_.next_out = out_.data();
            z_.avail_out = static_cast<uInt>(out_.size());
            const int rc = ::inflate(&z_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) return ok_ = false;
            const size_t got = out_.size() - z_.avail_out;
            total_ += got;
            if (total_ > qor::kMaxUnpackedSize) return ok_ = false;
            if (got && !emit(out_.data(), got)) return ok_ = false;
            ended_ = rc == Z_STREAM_END;
        }
        return ok_;
    }
    bool Complete() const { return ok_ && ended_; }

private:
    z_stream z_{};
    bool started_ = false, ok_ = false, ended_ = false;
    size_t total_ = 0;
    std::vector<Bytef> out_ = std::vector<Bytef>(256 * 1024);
};

// The body of the top index, unpacked into memory.
struct IndexBody {
    Inflater inflater;
    std::string text;
};

size_t IndexBodyWrite(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<IndexBody*>(context);
    const bool ok = body->inflater.Feed(data, size * count, [&](const Bytef* out, size_t n) {
        body->text.append(reinterpret_cast<const char*>(out), n);
        return true;
    });
    return ok ? size * count : 0;
}

// A file's body: inflated into its staging copy and hashed on the way. One serves every file.
struct StagingBody {
    Inflater inflater;
    qor::UniqueFile file;
    qor::Md5 md5;
};

size_t StagingBodyWrite(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<StagingBody*>(context);
    const bool ok = body->inflater.Feed(data, size * count, [&](const Bytef* out, size_t n) {
        body->md5.Update(out, n);
        DWORD written = 0;
        return ::WriteFile(body->file.Get(), out, static_cast<DWORD>(n), &written, nullptr) && written == n;
    });
    return ok ? size * count : 0;
}

size_t FileBodyWrite(char* data, size_t size, size_t count, void* context) {
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(size * count);
    return ::WriteFile(static_cast<HANDLE>(context), data, n, &written, nullptr) && written == n ? n : 0;
}

// One transfer on the kept handle: 0 when it ended with status 200, else the libcurl code or the
// status. Only the options that change are set again, so the connection stays.
int Fetch(CURL* h, const std::string& url, curl_write_callback write, void* context) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, context);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) return rc;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? 0 : static_cast<int>(status);
}

qor::UniqueCurl NewHandle(long receiveBuffer) {
    qor::UniqueCurl h(curl_easy_init());
    if (h) {
        curl_easy_setopt(h.Get(), CURLOPT_CONNECTTIMEOUT, 15L);
        if (receiveBuffer) curl_easy_setopt(h.Get(), CURLOPT_BUFFERSIZE, receiveBuffer);
    }
    return h;
}

// The top index's files; false (and a message) when it cannot be had.
bool FetchIndex(CURL* h, const std::string& channelAddress, const std::string& channel,
                std::vector<FloorEntry>* entries) {
    IndexBody body;
    const int r = Fetch(h, channelAddress + "index" + channel + ".dat", &IndexBodyWrite, &body);
    if (r != 0 || !body.inflater.Complete()) {
        std::fprintf(stderr, "engine_floor: the index did not arrive (%d)\n", r);
        return false;
    }
    ZUIni::Document index;
    index.Parse(body.text.data(), body.text.size());
    for (auto it = index.begin(); it != index.end(); ++it) {
        ZUIni::SectionHandle section = index.Section(it);
        if (!section.HasKey(L"SFN") || !section.HasKey(L"FN")) continue;
        FloorEntry entry;
        entry.name = section[L"FN"].GetString();
        entry.check = section[L"SFN"].GetString();
        entry.address = (section.HasKey(L"RP") ? section[L"RP"].GetString() : std::wstring()) + entry.check;
        const std::wstring folder = section.HasKey(L"LP") ? section[L"LP"].GetString() : std::wstring();
        entry.localPath = folder.empty() ? entry.name : folder + L"\\" + entry.name;
        entry.crc = static_cast<uint32_t>(section[L"C"].GetNumber());
        entries->push_back(entry);
    }
    return true;
}

// The crash-safe apply the program keeps: the copy lands beside the file, the file is probed for
// writing, the copy is renamed over it.
bool ApplyPending(const std::wstring& staging, const std::wstring& local) {
    const std::wstring pending = local + L".pending";
    if (!qor::WithPathFolders(local,
                              [&] { return ::CopyFileW(staging.c_str(), pending.c_str(), FALSE) != FALSE; }))
        return false;
    qor::UniqueFile probe(::CreateFileW(local.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    probe.Reset();
    return ::MoveFileExW(pending.c_str(), local.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

int Full(const std::string& channelAddress, const std::string& channel, bool fixedWork) {
    const double start = Now();
    qor::UniqueCurl h = NewHandle(kFloorReceiveBuffer);
    std::vector<FloorEntry> entries;
    if (!h || !FetchIndex(h.Get(), channelAddress, channel, &entries)) return 1;
    StagingBody body;
    for (const FloorEntry& entry : entries) {
        const std::wstring staging = L"update\\" + entry.localPath;
        if (fixedWork) WriteUpdateLog(L"%s需要更新。", entry.localPath.c_str());
        body.inflater.Restart();
        body.md5.Reset();
        const auto create = [&] {
            body.file.Reset(::CreateFileW(staging.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            return body.file.Valid();
        };
        if (!qor::WithPathFolders(staging, create)) {
            std::fprintf(stderr, "engine_floor: cannot write %ls\n", staging.c_str());
            return 1;
        }
        const int r = Fetch(h.Get(), channelAddress + qor::ToUtf8(entry.address), &StagingBodyWrite, &body);
        body.file.Reset();
        uint8_t digest[16];
        body.md5.Finish(digest);
        if (r != 0 || !body.inflater.Complete() ||
            !qor::AsciiFoldEqual(qor::CheckValueFromDigest(digest, entry.name.c_str()), entry.check)) {
            std::fprintf(stderr, "engine_floor: %ls did not arrive whole (%d)\n", entry.localPath.c_str(), r);
            return 1;
        }
        if (fixedWork) WriteUpdateLog(L"下载文件%s成功", entry.localPath.c_str());
        const bool placed =
            fixedWork ? ApplyPending(staging, entry.localPath) : qor::WithPathFolders(entry.localPath, [&] {
                return ::CopyFileW(staging.c_str(), entry.localPath.c_str(), FALSE) != FALSE;
            });
        if (!placed) {
            std::fprintf(stderr, "engine_floor: cannot put %ls in place\n", entry.localPath.c_str());
            return 1;
        }
        if (fixedWork) WriteUpdateLog(L"更新文件：%s 成功", entry.localPath.c_str());
    }
    std::printf("floor full%s files=%u seconds=%.3f\n", fixedWork ? " fixed" : "",
                static_cast<unsigned>(entries.size()), Now() - start);
    return 0;
}

int UpToDate(const std::string& channelAddress, const std::string& channel) {
    const double start = Now();
    std::vector<FloorEntry> entries;
    {
        qor::UniqueCurl h = NewHandle(kFloorReceiveBuffer);
        if (!h || !FetchIndex(h.Get(), channelAddress, channel, &entries)) return 1;
    }
    unsigned differ = 0;
    for (const FloorEntry& entry : entries) {
        uint32_t crc = 0;
        // The evaluation's own CRC-32 read (64 KiB a call): there is no cheaper way to read a file.
        if (!qor::ComputeFileCrc32(entry.localPath, &crc) || crc != entry.crc) ++differ;
    }
    std::printf("floor uptodate files=%u differ=%u seconds=%.3f\n", static_cast<unsigned>(entries.size()),
                differ, Now() - start);
    return differ == 0 ? 0 : 1;
}

int One(const std::string& url, const std::wstring& path, long receiveBuffer) {
    const double start = Now();
    qor::UniqueCurl h = NewHandle(receiveBuffer);
    qor::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h || !file) return 1;
    const int r = Fetch(h.Get(), url, &FileBodyWrite, file.Get());
    file.Reset();
    std::printf("floor one buffer=%ld result=%d seconds=%.3f\n", receiveBuffer, r, Now() - start);
    return r == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Relative paths resolve in the program folder, as the engine's do.
    ::SetCurrentDirectoryW(qor::GetProgramFolder().c_str());
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::wstring mode = argc >= 2 ? argv[1] : L"";
    const auto arg = [&](int i) { return qor::ToUtf8(argv[i]); };
    if (mode == L"full" && (argc == 4 || (argc == 5 && std::wcscmp(argv[4], L"--fixed") == 0)))
        return Full(arg(2), arg(3), argc == 5);
    if (mode == L"uptodate" && argc == 4) return UpToDate(arg(2), arg(3));
    if (mode == L"one" && (argc == 4 || argc == 5))
        return One(arg(2), argv[3], argc == 5 ? std::wcstol(argv[4], nullptr, 10) : 0);
    std::fprintf(stderr,
                 "usage: engine_floor full <channel address> <channel> [--fixed]\n"
                 "       engine_floor uptodate <channel address> <channel>\n"
                 "       engine_floor one <address> <file> [receive buffer bytes]\n");
    return 2;
}
