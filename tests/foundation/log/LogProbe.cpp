// A stand-in program for the log start-up tests: it is copied beside (or without) a qorver.dat and
// writes one entry to each of its process-wide logs.
#include "foundation/log/LogWriter.h"

int main() {
    WriteUpdateLog(L"probe %s", L"update");
    WriteModuleLog(L"%-12sDownloaded\n", L"probe.dll");
    return 0;
}
