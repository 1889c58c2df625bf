// The calling thread's last error as an HRESULT, for a call that has just failed.
#pragma once
#include <windows.h>

namespace qor {

// A failing call that left no error code must not turn into S_OK: that gives E_FAIL.
inline HRESULT LastErrorResult() noexcept {
    const DWORD error = ::GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace qor
