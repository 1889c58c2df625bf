// Times small transfers over https with the program's own certificate check and with the check
// left out (the same options otherwise), and over plain http; tls-check.sh prints the ratios.
//   tls_check_bench <https url> <http url> <transfers> <rounds>
// Prints best seconds per transfer of: "checked", "unchecked", "http".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "transfer/HttpTransfer.h"

namespace {

// Not what the program does: every option but the pre-request check.
class WithoutCheck final : public qor::CurlOptionSink {
public:
    CURLcode SetFunction(CURL* h, CURLoption option, void (*function)()) override {
        return option == CURLOPT_PREREQFUNCTION ? CURLE_OK : CurlOptionSink::SetFunction(h, option, function);
    }
};

double PerTransfer(const char* url, int transfers, int rounds, qor::CurlOptionSink& sink) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < transfers; ++i)
            if (qor::HttpTransfer(url, nullptr, sink) != 0) return -1;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best / transfers;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tls_check_bench <https url> <http url> <transfers> <rounds>\n");
        return 2;
    }
    const int transfers = std::atoi(argv[3]), rounds = std::atoi(argv[4]);
    WithoutCheck unchecked;
    const double a = PerTransfer(argv[1], transfers, rounds, qor::DefaultCurlOptions());
    const double b = PerTransfer(argv[1], transfers, rounds, unchecked);
    const double c = PerTransfer(argv[2], transfers, rounds, qor::DefaultCurlOptions());
    if (a < 0 || b < 0 || c < 0) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    std::printf("checked %.6f\nunchecked %.6f\nhttp %.6f\n", a, b, c);
    return 0;
}
