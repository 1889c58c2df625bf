/* Shared by the stand-in components: the fixture beside them and the record of calls. */
#pragma once
#include <windows.h>
#include <objbase.h>

/* The object both components hand out: a vtable and a reference count. */
typedef struct StandinObject {
    const void* lpVtbl;
    LONG refs;
} StandinObject;

/* DllMain of a component: remembers the DLL's folder and records "<component> load/unload". */
void StandinDllMain(HINSTANCE self, DWORD reason, LPVOID reserved, const wchar_t* component);
/* QorGetClassObject of a component whose interface is `own`; the fixture section named after the
   component decides the result (getclass) and whether an object is handed out (null). */
HRESULT StandinGetClassObject(const wchar_t* component, const IID* own, const void* vtbl, REFIID iid,
                              void** out);
HRESULT StandinQueryInterface(StandinObject* self, const IID* own, REFIID iid, void** out);
ULONG StandinAddRef(StandinObject* self);
/* Records "<component> Release <references left>". */
ULONG StandinRelease(StandinObject* self, const wchar_t* component);
/* Appends `length` characters of `text`, as UTF-8, to the file at `path` in one write, so that
   threads and processes can share the file. */
void StandinAppendUtf8(const wchar_t* path, const wchar_t* text, int length);
/* Appends one line (UTF-8, formatted like wsprintf with a wide format) to qorstandin.log. */
void StandinRecord(const wchar_t* format, ...);
/* A value of qorstandin.ini; `fallback` when the key is missing. Returns its length. */
DWORD StandinText(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, wchar_t* out,
                  DWORD size);
/* A number or HRESULT: decimal, 0x hexadecimal, or one of S_OK S_FALSE E_FAIL E_NOINTERFACE
   E_NOTIMPL E_INVALIDARG. */
LONG StandinNumber(const wchar_t* section, const wchar_t* key, LONG fallback);
/* Whether `number` is in the comma-separated list of `key`. */
BOOL StandinListHas(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, int number);
/* Sleeps for the milliseconds of `key` (0 when missing). */
void StandinDelay(const wchar_t* section, const wchar_t* key);
