/* A member module as the demo's update channels carry it: a DLL whose only job is to have a
   file version, which the updater compares with the index's. */
#include <windows.h>

#include "SampleVersion.h"

__declspec(dllexport) const char* __stdcall SampleModuleVersion(void) { return QOR_SAMPLE_VERSION_TEXT; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { return TRUE; }
