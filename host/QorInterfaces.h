// The member service's two components as we call them. They are built elsewhere with another
// compiler, so the declarations follow the COM binary layout exactly: single inheritance from
// IUnknown, __stdcall methods, and every slot present in order, including those we never call.
#pragma once
#include <windows.h>
#include <unknwn.h>

namespace qor {

// {F138BACE-559E-46B4-B9C2-05B9BE0BE026}
inline constexpr IID IID_IQorFunctionTable = {
    0xF138BACE, 0x559E, 0x46B4, {0xB9, 0xC2, 0x05, 0xB9, 0xBE, 0x0B, 0xE0, 0x26}};
// {56F6B485-96B9-46B7-B928-B84CDF7CD58E}
inline constexpr IID IID_IQorPopUI = {
    0x56F6B485, 0x96B9, 0x46B7, {0xB9, 0x28, 0xB8, 0x4C, 0xDF, 0x7C, 0xD5, 0x8E}};

// The host component ("qorcore.dll"). Optional function n lives in slot n + 5 and is offered when
// IsFunctionSupported(n) succeeds.
struct IQorFunctionTable : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;                       // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;                        // 4
    virtual HRESULT STDMETHODCALLTYPE IsFunctionSupported(int function) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;                        // 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;                        // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;                        // 8
    // The text is a system string (BSTR) owned by the caller afterwards.
    virtual HRESULT STDMETHODCALLTYPE GetModuleInfo(int featureId, BSTR* text) = 0;   // 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;                               // 10
    virtual HRESULT STDMETHODCALLTYPE GetModuleCount(int* count) = 0;                 // 11, function 6
    virtual HRESULT STDMETHODCALLTYPE InitializeInstance(int first, int second) = 0;  // 12, function 7
    virtual HRESULT STDMETHODCALLTYPE Probe(int value) = 0;                           // 13, function 8
};

// The member UI component ("qor.dll"): the service's own pop-up pages.
struct IQorPopUI : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(int first, int second) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE Uninitialize() = 0;                     // 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;                        // 5
    // choice: negative = not shown, 3 = accepted, other = declined.
    virtual HRESULT STDMETHODCALLTYPE ShowPage(int zero, const wchar_t* page, int* choice) = 0;  // 6
};

// The one export of both libraries, undecorated.
using QorGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFIID iid, void** object);

// Optional host functions.
enum QorHostFunction : int {
    kQorFunctionModuleCount = 6,
    kQorFunctionInitializeInstance = 7,
    kQorFunctionProbe = 8,
};

}  // namespace qor
