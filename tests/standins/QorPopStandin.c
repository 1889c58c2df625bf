/* Stand-in for the member UI component "qor.dll": ShowPage answers the choice of qorstandin.ini
   [qor] without showing anything, and every call is recorded in qorstandin.log. */
#include <windows.h>
#include <objbase.h>

#include "StandinSupport.h"

static const IID kIidPopUI = {0x56F6B485, 0x96B9, 0x46B7, {0xB9, 0x28, 0xB8, 0x4C, 0xDF, 0x7C, 0xD5, 0x8E}};

typedef StandinObject PopObject;
/* Callers find ShowPage by its position, 6, so Slot5 must keep its place even though it only
   fails. */
typedef struct PopVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(PopObject*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(PopObject*);
    ULONG(STDMETHODCALLTYPE* Release)(PopObject*);
    HRESULT(STDMETHODCALLTYPE* Initialize)(PopObject*, int, int);                /* 3 */
    HRESULT(STDMETHODCALLTYPE* Uninitialize)(PopObject*);                        /* 4 */
    HRESULT(STDMETHODCALLTYPE* Slot5)(PopObject*);                               /* 5 */
    HRESULT(STDMETHODCALLTYPE* ShowPage)(PopObject*, int, const wchar_t*, int*); /* 6 */
} PopVtbl;

static HRESULT STDMETHODCALLTYPE QueryInterface(PopObject* self, REFIID iid, void** out) {
    return StandinQueryInterface(self, &kIidPopUI, iid, out);
}

static ULONG STDMETHODCALLTYPE AddRef(PopObject* self) { return StandinAddRef(self); }

static ULONG STDMETHODCALLTYPE Release(PopObject* self) { return StandinRelease(self, L"qor"); }

static HRESULT STDMETHODCALLTYPE Initialize(PopObject* self, int first, int second) {
    StandinRecord(L"qor Initialize %d %d", first, second);
    return StandinNumber(L"qor", L"init", S_OK);
}

static HRESULT STDMETHODCALLTYPE Uninitialize(PopObject* self) {
    StandinRecord(L"qor Uninitialize");
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Slot5(PopObject* self) {
    StandinRecord(L"qor Slot5");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE ShowPage(PopObject* self, int zero, const wchar_t* page, int* choice) {
    /* Logged before the null check, so a call without a result pointer is recorded too, with -999
       as its value. */
    StandinRecord(L"qor ShowPage %d %ls %d", zero, page ? page : L"(null)", choice ? *choice : -999);
    if (!choice) return E_POINTER;
    /* "keep" leaves the caller's value, as a component that never got to show the page would. */
    wchar_t text[16];
    /* The setting is read as text to detect "keep" in any letter case, then again as a number.
       Both reads default to 3 and must agree: no entry stores 3, choice=1 stores 1. */
    StandinText(L"qor", L"choice", L"3", text, 16);
    if (lstrcmpiW(text, L"keep") != 0) *choice = (int)StandinNumber(L"qor", L"choice", 3);
    /* Separate from the choice, so a fixture can return a failure code although a choice was
       written. */
    return StandinNumber(L"qor", L"showresult", S_OK);
}

/* Must list the methods in the order of PopVtbl. */
static const PopVtbl kVtbl = {QueryInterface, AddRef, Release, Initialize, Uninitialize, Slot5, ShowPage};

HRESULT __stdcall QorGetClassObject(REFIID iid, void** out) {
    return StandinGetClassObject(L"qor", &kIidPopUI, &kVtbl, iid, out);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    StandinDllMain(self, reason, reserved, L"qor");
    return TRUE;
}
