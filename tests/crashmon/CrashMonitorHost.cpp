// A program that runs the start-up step of attaching the crash-dump monitor, as the entry does:
//   crashmon_host attach   attach and end normally
//   crashmon_host crash    attach, then fault on a null pointer
#include <windows.h>

#include <cstring>

#include "run/CrashMonitorAttach.h"

int main(int argc, char** argv) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    qor::AttachCrashMonitor();
    if (argc > 1 && std::strcmp(argv[1], "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    return 0;
}
