/* Stand-in for the host component "qorcore.dll": answers from qorstandin.ini ([qorcore] and
   [features]) and records every call in qorstandin.log. A plain C object with a __stdcall vtable,
   as the real component is built, so a layout or calling-convention slip on our side shows here. */
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include "StandinSupport.h"

static const IID kIidFunctionTable = {
    0xF138BACE, 0x559E, 0x46B4, {0xB9, 0xC2, 0x05, 0xB9, 0xBE, 0x0B, 0xE0, 0x26}};

typedef StandinObject CoreObject;
/* The position of each entry is the contract, counted from 0 with the three IUnknown methods
   first. Adding, removing or reordering an entry shifts all later ones, and kVtbl must follow the
   same order. The parameter lists matter as well: on 32-bit x86 a __stdcall callee pops its own
   arguments, so a wrong count corrupts the caller's stack. */
typedef struct CoreVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(CoreObject*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(CoreObject*);
    ULONG(STDMETHODCALLTYPE* Release)(CoreObject*);
    HRESULT(STDMETHODCALLTYPE* Initialize)(CoreObject*);                   /* 3 */
    HRESULT(STDMETHODCALLTYPE* Slot4)(CoreObject*);                        /* 4 */
    HRESULT(STDMETHODCALLTYPE* IsFunctionSupported)(CoreObject*, int);     /* 5 */
    HRESULT(STDMETHODCALLTYPE* Slot6)(CoreObject*);                        /* 6 */
    HRESULT(STDMETHODCALLTYPE* Slot7)(CoreObject*);                        /* 7 */
    HRESULT(STDMETHODCALLTYPE* Slot8)(CoreObject*);                        /* 8 */
    HRESULT(STDMETHODCALLTYPE* GetModuleInfo)(CoreObject*, int, BSTR*);    /* 9 */
    HRESULT(STDMETHODCALLTYPE* Slot10)(CoreObject*);                       /* 10 */
    HRESULT(STDMETHODCALLTYPE* GetModuleCount)(CoreObject*, int*);         /* 11 */
    HRESULT(STDMETHODCALLTYPE* InitializeInstance)(CoreObject*, int, int); /* 12 */
    HRESULT(STDMETHODCALLTYPE* Probe)(CoreObject*, int);                   /* 13 */
} CoreVtbl;

static HRESULT STDMETHODCALLTYPE QueryInterface(CoreObject* self, REFIID iid, void** out) {
    return StandinQueryInterface(self, &kIidFunctionTable, iid, out);
}

static ULONG STDMETHODCALLTYPE AddRef(CoreObject* self) { return StandinAddRef(self); }

static ULONG STDMETHODCALLTYPE Release(CoreObject* self) { return StandinRelease(self, L"qorcore"); }

static HRESULT STDMETHODCALLTYPE Initialize(CoreObject* self) {
    StandinRecord(L"qorcore Initialize");
    StandinDelay(L"qorcore", L"initdelay");
    /* InitializeInstance reads the same "init" and "initdelay" settings, so one fixture entry
       governs both ways of initializing. */
    return StandinNumber(L"qorcore", L"init", S_OK);
}

static HRESULT STDMETHODCALLTYPE IsFunctionSupported(CoreObject* self, int function) {
    StandinRecord(L"qorcore IsFunctionSupported %d", function);
    /* Without a fixture entry, function 7 is supported and function 9 gets E_NOTIMPL. */
    return StandinListHas(L"qorcore", L"supported", L"6,7,8", function) ? S_OK : E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE GetModuleInfo(CoreObject* self, int id, BSTR* text) {
    StandinRecord(L"qorcore GetModuleInfo %d", id);
    wchar_t key[16], json[8192];
    /* The decimal id is the key in two sections: id 12 takes its text from "12" in [features] and
       its return code from "12" in [results]. */
    wsprintfW(key, L"%d", id);
    if (!text) return E_POINTER;
    *text = NULL;
    /* The default is a lone control character that stands for "no entry", so an id the fixture
       does not list fails with E_INVALIDARG and leaves the caller's pointer null. */
    if (StandinText(L"features", key, L"\x01", json, 8192) == 1 && json[0] == 1) return E_INVALIDARG;
    *text = SysAllocString(json);
    /* The code is independent of the text, so a fixture can pair a failure with a string that is
       already allocated. By COM convention the caller frees that string. */
    return StandinNumber(L"results", key, S_OK);
}

static HRESULT STDMETHODCALLTYPE GetModuleCount(CoreObject* self, int* count) {
    /* Logs the value the caller passed in, or -1 for a null pointer, before it is overwritten. */
    StandinRecord(L"qorcore GetModuleCount %d", count ? *count : -1);
    if (!count) return E_POINTER;
    *count = (int)StandinNumber(L"qorcore", L"count", 0);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE InitializeInstance(CoreObject* self, int first, int second) {
    StandinRecord(L"qorcore InitializeInstance %d %d", first, second);
    StandinDelay(L"qorcore", L"initdelay");
    return StandinNumber(L"qorcore", L"init", S_OK);
}

static HRESULT STDMETHODCALLTYPE Probe(CoreObject* self, int value) {
    /* Two records enclose the delay; if the process ends during the wait, the log keeps this one
       without the "done" line. */
    StandinRecord(L"qorcore Probe %d", value);
    StandinDelay(L"qorcore", L"probedelay");
    StandinRecord(L"qorcore Probe done");
    return S_OK;
}

/* Slots the updater must never call. */
#define UNUSED_SLOT(n)                                           \
    static HRESULT STDMETHODCALLTYPE Slot##n(CoreObject* self) { \
        StandinRecord(L"qorcore Slot%d", n);                     \
        return E_NOTIMPL;                                        \
    }
/* Each use defines one placeholder, here Slot4, which keeps the later entries at their positions.
   A stray call is logged by slot number and fails with E_NOTIMPL. */
UNUSED_SLOT(4)
UNUSED_SLOT(6)
UNUSED_SLOT(7)
UNUSED_SLOT(8)
UNUSED_SLOT(10)

static const CoreVtbl kVtbl = {
    QueryInterface, AddRef, Release,       Initialize, Slot4,          IsFunctionSupported, Slot6,
    Slot7,          Slot8,  GetModuleInfo, Slot10,     GetModuleCount, InitializeInstance,  Probe};

/* The vtable and methods live in this DLL, so it must stay loaded for as long as a caller holds
   the object. */
HRESULT __stdcall QorGetClassObject(REFIID iid, void** out) {
    return StandinGetClassObject(L"qorcore", &kIidFunctionTable, &kVtbl, iid, out);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    StandinDllMain(self, reason, reserved, L"qorcore");
    return TRUE;
}
