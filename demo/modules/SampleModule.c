/* A member module as the demo's update channels carry it: a DLL with a file version, which the
   updater compares with the index's, and some real code (it packs rule sets with zlib), so that two
   of its builds differ as two releases of a module do: in their version and in one line of code. */
#include <windows.h>
#include <zlib.h>

#include "SampleVersion.h"

__declspec(dllexport) const char* __stdcall SampleModuleVersion(void) { return QOR_SAMPLE_VERSION_TEXT; }

/* Packs a rule set for storage. The second release refuses an empty one. */
__declspec(dllexport) int __stdcall SamplePackRules(const unsigned char* rules, unsigned long size,
                                                    unsigned char* packed, unsigned long* packedSize) {
    if (QOR_SAMPLE_RELEASE >= 2 && size == 0) return Z_DATA_ERROR;
    return compress2(packed, packedSize, rules, size, Z_BEST_COMPRESSION);
}

/* Unpacks a stored rule set. */
__declspec(dllexport) int __stdcall SampleUnpackRules(const unsigned char* packed, unsigned long packedSize,
                                                      unsigned char* rules, unsigned long* size) {
    return uncompress(rules, size, packed, packedSize);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { return TRUE; }
