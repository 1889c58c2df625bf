#include "StandinSupport.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static wchar_t g_fixture[MAX_PATH + 32];
static wchar_t g_record[MAX_PATH + 32];

static void StandinInit(HINSTANCE self) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    /* A result of MAX_PATH means the path was cut off; both file paths then stay empty. */
    if (n == 0 || n >= MAX_PATH) return;
    while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
    path[n] = 0;
    /* The limit is one below the array size, so the last element of the zeroed static array
       remains a terminator. */
    _snwprintf(g_fixture, MAX_PATH + 31, L"%lsqorstandin.ini", path);
    _snwprintf(g_record, MAX_PATH + 31, L"%lsqorstandin.log", path);
}

void StandinRecord(const wchar_t* format, ...) {
    wchar_t line[4096];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, 4094, format, args);
    va_end(args);
    /* A negative result means the text did not fit: the first 4094 characters are kept, and the
       buffer still has room for the newline. */
    if (n < 0) n = 4094;
    line[n++] = L'\n';
    StandinAppendUtf8(g_record, line, n);
}

void StandinAppendUtf8(const wchar_t* path, const wchar_t* text, int length) {
    /* One UTF-16 unit becomes at most three UTF-8 bytes, so 4096 units always fit. */
    char utf8[4096 * 3];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, sizeof utf8, NULL, NULL);
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, utf8, (DWORD)bytes, &written, NULL);
    CloseHandle(file);
}

DWORD StandinText(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, wchar_t* out,
                  DWORD size) {
    return GetPrivateProfileStringW(section, key, fallback, out, size, g_fixture);
}

LONG StandinNumber(const wchar_t* section, const wchar_t* key, LONG fallback) {
    static const struct {
        const wchar_t* name;
        LONG value;
    } names[] = {
        {L"S_OK", S_OK},           {L"S_FALSE", S_FALSE},
        {L"E_FAIL", E_FAIL},       {L"E_NOINTERFACE", E_NOINTERFACE},
        {L"E_NOTIMPL", E_NOTIMPL}, {L"E_INVALIDARG", E_INVALIDARG},
    };
    wchar_t text[64];
    /* An empty value counts as missing. Text that is neither a listed name nor a number ends up as
       0, which is S_OK. */
    if (StandinText(section, key, L"", text, 64) == 0) return fallback;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (_wcsicmp(text, names[i].name) == 0) return names[i].value;
    /* Through 64 bits so that both -2147467259 and 0x80004005 give the same HRESULT. */
    return (LONG)(unsigned long)wcstoll(text, NULL, 0);
}

BOOL StandinListHas(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, int number) {
    wchar_t text[256];
    StandinText(section, key, fallback, text, 256);
    wchar_t* p = text;
    while (*p) {
        wchar_t* end = NULL;
        long value = wcstol(p, &end, 10);
        /* No number starts here, so one character is skipped. In "1, 12" this passes the comma,
           and 12 is compared whole, so looking for 2 finds nothing. */
        if (end == p) {
            ++p;
            continue;
        }
        if (value == number) return TRUE;
        p = end;
    }
    return FALSE;
}

void StandinDelay(const wchar_t* section, const wchar_t* key) {
    LONG ms = StandinNumber(section, key, 0);
    if (ms > 0) Sleep((DWORD)ms);
}

void StandinDllMain(HINSTANCE self, DWORD reason, LPVOID reserved, const wchar_t* component) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(self);
        StandinInit(self);
        StandinRecord(L"%ls load", component);
    } else if (reason == DLL_PROCESS_DETACH && reserved == NULL) {
        StandinRecord(L"%ls unload", component);
    }
}

HRESULT StandinGetClassObject(const wchar_t* component, const IID* own, const void* vtbl, REFIID iid,
                              void** out) {
    wchar_t name[40] = L"";
    if (iid) StringFromGUID2(iid, name, 40);
    /* Recorded before any check, so refused requests appear in the log too. */
    StandinRecord(L"%ls QorGetClassObject %ls", component, name);
    if (!out) return E_POINTER;
    *out = NULL;
    if (!iid || !IsEqualIID(iid, own)) return E_NOINTERFACE;
    HRESULT hr = StandinNumber(component, L"getclass", S_OK);
    /* With `null` set and a success code, the caller gets success together with a null pointer. */
    if (StandinNumber(component, L"null", 0) || FAILED(hr)) return hr;
    StandinObject* object = (StandinObject*)HeapAlloc(GetProcessHeap(), 0, sizeof(StandinObject));
    if (!object) return E_OUTOFMEMORY;
    object->lpVtbl = vtbl;
    /* This first reference belongs to the caller, whose matching StandinRelease frees the object. */
    object->refs = 1;
    *out = object;
    return hr;
}

HRESULT StandinQueryInterface(StandinObject* self, const IID* own, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, own)) {
        *out = self;
        StandinAddRef(self);
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

ULONG StandinAddRef(StandinObject* self) { return (ULONG)InterlockedIncrement(&self->refs); }

ULONG StandinRelease(StandinObject* self, const wchar_t* component) {
    LONG left = InterlockedDecrement(&self->refs);
    StandinRecord(L"%ls Release %ld", component, left);
    if (left == 0) HeapFree(GetProcessHeap(), 0, self);
    return (ULONG)left;
}
