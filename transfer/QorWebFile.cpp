/*
 * A CQorWebFile writes a download to disk: Open creates folders and file, Seek and Write fill it,
 * and Close fixes its length. Failures come back as HRESULTs, and the cancel flag turns the result
 * of a write or progress report into E_FAIL.
 */
#include "transfer/QorWebFile.h"

#include "foundation/progress/ProgressState.h"
#include "platform/LastError.h"
#include "transfer/PathFolders.h"

namespace qor {

HRESULT ReportTargetProgress(const std::atomic<bool>* cancelFlag, ProgressState* progress, double fraction) {
    if (CancelSet(cancelFlag)) return E_FAIL;
    if (progress) ReportProgress(progress, fraction);
    return S_OK;
}

HRESULT CQorWebFile::Open() {
    // A file still open from an earlier Open has to go first: its write access would conflict with
    // the sharing mode requested below.
    Close();
    if (!CreatePathFolders(path)) return E_FAIL;
    file_.Reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_ ? S_OK : LastErrorResult();
}

HRESULT CQorWebFile::Seek(uint32_t offset) {
    if (!file_) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return ::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) ? S_OK : LastErrorResult();
}

HRESULT CQorWebFile::Write(const void* data, uint32_t size) {
    HRESULT hr = S_OK;
    if (!file_) {
        hr = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    } else {
        DWORD written = 0;
        if (!::WriteFile(file_.Get(), data, size, &written, nullptr))
            hr = LastErrorResult();
        else if (written != size)
            hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);  // a short write would leave a hole in the body
    }
    if (CancelSet(cancelFlag)) return E_FAIL;
    return hr;
}

HRESULT CQorWebFile::Close() {
    // Truncation needs the open handle, so it precedes Reset. After Seek(100) and a 50-byte Write,
    // the file ends at byte 150.
    if (file_) {
        ::SetEndOfFile(file_.Get());
        file_.Reset();
    }
    return S_OK;
}

HRESULT CQorWebFile::SetProgress(double fraction) {
    return ReportTargetProgress(cancelFlag, progress, fraction);
}

}  // namespace qor
