/* Shared by the stand-in components: the fixture beside them and the record of calls. */
#pragma once
#include <windows.h>

/* Remembers the folder of the DLL; call from DllMain on attach. */
void StandinInit(HINSTANCE self);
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
