// Times HttpTransfer into a CQorWebFile and ComputeFileCheck on one file; run.sh compares the
// figures with curl and md5sum on the same file.
//   transfer_bench <url> <target path> <check path> <rounds>
// Prints best seconds of: "download", "discard" (no target), the two again with a larger receive
// buffer (for comparison only), and "check <seconds> <value>".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/QorWebFile.h"

namespace {

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

// Not what the program does: the same transfer with a 256 KiB receive buffer, to show how much
// of the time goes into Wine's per-call cost of libcurl's default 16 KiB socket reads.
class LargeBuffer final : public qor::CurlOptionSink {
public:
    CURLcode SetPointer(CURL* h, CURLoption option, const void* value) override {
        if (option == CURLOPT_URL) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
        return CurlOptionSink::SetPointer(h, option, value);
    }
};

template <typename Fn>
double Best(int rounds, Fn fn) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!fn()) return -1;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: transfer_bench <url> <target path> <check path> <rounds>\n");
        return 2;
    }
    int rounds = std::atoi(argv[4]);
    std::wstring target = Wide(argv[2]), checked = Wide(argv[3]);

    int result = 0;
    double download = Best(rounds, [&] {
        qor::CQorWebFile file;
        file.path = target;
        result = qor::HttpTransfer(argv[1], &file);
        return result == 0;
    });
    if (download < 0) {
        std::fprintf(stderr, "download failed: %d\n", result);
        return 1;
    }
    // The same transfer with the body dropped: how much of the time is the network side.
    double discard = Best(rounds, [&] { return qor::HttpTransfer(argv[1], nullptr) == 0; });
    LargeBuffer large;
    double largeDownload = Best(rounds, [&] {
        qor::CQorWebFile file;
        file.path = target;
        return qor::HttpTransfer(argv[1], &file, large) == 0;
    });
    double largeDiscard = Best(rounds, [&] { return qor::HttpTransfer(argv[1], nullptr, large) == 0; });
    std::wstring value;
    std::wstring name = checked.substr(checked.find_last_of(L'\\') + 1);
    double check = Best(rounds, [&] { return qor::ComputeFileCheck(checked, name.c_str(), value); });
    if (check < 0) {
        std::fprintf(stderr, "check failed\n");
        return 1;
    }
    std::printf("download %.4f\ndiscard %.4f\nlarge-buffer-download %.4f\nlarge-buffer-discard %.4f\n",
                download, discard, largeDownload, largeDiscard);
    std::printf("check %.4f %ls\n", check, value.c_str());
    return 0;
}
