// The download target: HttpTransfer streams a response body into it, reports progress to it, and
// stops when it answers with a failure.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/UniqueHandle.h"

namespace qor {

struct ProgressState;

// Slot order is fixed: Open, Seek, Write, Close, SetProgress. Users never own a target through this
// interface, hence no virtual destructor (and a protected one, so nobody deletes through it).
class IQorWebFile {
public:
    virtual HRESULT Open() = 0;
    virtual HRESULT Seek(uint32_t offset) = 0;
    virtual HRESULT Write(const void* data, uint32_t size) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT SetProgress(double fraction) = 0;

protected:
    IQorWebFile() = default;
    ~IQorWebFile() = default;
};

// For the download targets: whether the owner's cancel flag (may be null) is set, and what a
// progress report does: E_FAIL once the flag is set, otherwise the fraction goes to `progress`.
inline bool CancelSet(const std::atomic<bool>* flag) { return flag && flag->load(); }
HRESULT ReportTargetProgress(const std::atomic<bool>* cancelFlag, ProgressState* progress, double fraction);

// A file on disk. The owner fills in path, progress and cancelFlag before handing it to
// HttpTransfer; destruction closes the file if it is still open.
class CQorWebFile final : public IQorWebFile {
public:
    CQorWebFile() = default;
    ~CQorWebFile() { Close(); }
    CQorWebFile(const CQorWebFile&) = delete;
    CQorWebFile& operator=(const CQorWebFile&) = delete;

    // Creates missing folders, then the file (replacing any), readable by others meanwhile.
    // E_FAIL when a folder could not be made, the system error when the file could not.
    HRESULT Open() override;
    HRESULT Seek(uint32_t offset) override;
    // E_FAIL when the cancel flag is set (tested after writing), whatever the write did.
    HRESULT Write(const void* data, uint32_t size) override;
    // Cuts the file at the write position and closes it; always S_OK.
    HRESULT Close() override;
    // E_FAIL when the cancel flag is set; otherwise the fraction goes to the progress record.
    HRESULT SetProgress(double fraction) override;

    bool IsOpen() const { return file_.Valid(); }

    std::wstring path;                  // full path of the file to write
    ProgressState* progress = nullptr;  // receives the fraction of the download, or null
    // Not owned; when it is set the download stops, or null. A flag, not an event: it is looked at
    // after every block and every progress report, and a kernel wait there costs a round trip.
    const std::atomic<bool>* cancelFlag = nullptr;

private:
    UniqueFile file_;
};

}  // namespace qor
