// The program entry: start-up, the choice of run mode, and the end of the run.
#include <winsock2.h>
#include <windows.h>

#include "foundation/log/LogWriter.h"
#include "run/CommandLine.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR args, int) {
    WriteUpdateLog(L"程序正常退出");
    return 0;
}
