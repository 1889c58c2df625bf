// A download target over a real CQorWebFile that counts the calls HttpTransfer makes and can raise
// the cancel flag itself.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/progress/ProgressState.h"
#include "transfer/QorWebFile.h"

namespace qortest {

// Calls pass through to the real file, with counting and cancelling done first. The file holds
// pointers to root and cancel_ inside this same object, so it must stay in place; the atomic
// member already rules out copying.
class RecordingTarget : public qor::IQorWebFile {
public:
    enum CancelAt { Never, InWrite, InProgress };

    explicit RecordingTarget(const std::wstring& path) {
        file.path = path;
        file.progress = &root;
        file.cancelFlag = &cancel_;
    }
    HRESULT Open() override {
        ++opens;
        return file.Open();
    }
    HRESULT Seek(uint32_t offset) override { return file.Seek(offset); }
    HRESULT Write(const void* data, uint32_t size) override {
        // Counts the bytes offered, even if the file then fails to write them.
        written += size;
        // The current block counts too: with cancelAfter 100 and blocks of 60, the second raises
        // the flag, before the file gets that block.
        if (cancelAt == InWrite && written >= cancelAfter) cancel_.store(true);
        return file.Write(data, size);
    }
    HRESULT Close() override {
        ++closes;
        return file.Close();
    }
    HRESULT SetProgress(double fraction) override {
        progress.push_back(fraction);
        // The threshold is still in bytes written, not in the fraction reported.
        if (cancelAt == InProgress && written >= cancelAfter) cancel_.store(true);
        return file.SetProgress(fraction);
    }

    qor::CQorWebFile file;
    qor::ProgressState root;
    int opens = 0, closes = 0;
    size_t written = 0;
    std::vector<double> progress;
    CancelAt cancelAt = Never;
    size_t cancelAfter = 0;

private:
    std::atomic<bool> cancel_{false};
};

}  // namespace qortest
