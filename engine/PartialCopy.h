// What an interrupted download keeps, so the next attempt, or the next run, asks only for the rest:
// the bytes received as they came (an entry's zlib stream, an installer package), in the staging
// folder beside the file they make, named after the server's name for them, with the validator of
// the answer they came from.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/UniqueHandle.h"
#include "transfer/HttpTransfer.h"
#include "transfer/QorWebFile.h"
#include "transfer/ResponseValidators.h"

namespace qor {

// Streams shorter than this are not kept: the keeping would cost more than fetching them again.
constexpr uint64_t kResumableStreamBytes = 4u * 1024 * 1024;

// "<folder of path>\~partial\<name of path>.<server name>.partial": no entry's staging copy or index
// text is named so.
std::wstring PartialCopyPath(const std::wstring& path, const std::wstring& serverName);

// Deletes every partial copy of `path` but the one of `serverName` (every one when empty).
void DropPartialCopies(const std::wstring& path, const std::wstring& serverName = std::wstring());

// Deletes the copy at `partialPath`, and its folder once that holds nothing more.
void DeletePartialCopy(const std::wstring& partialPath);

// Whether a partial copy with a validator and at least one byte is kept at `partialPath`.
bool PartialCopyKept(const std::wstring& partialPath);

// A download target in front of another (`inner`, which makes the file): every byte the inner
// target takes is also added to the partial copy, which Reopen feeds back to it before the transfer
// asks for the rest. The copy starts with a line of its own and the validator of the answer
// (a strong ETag, else Last-Modified); an answer with neither is not kept.
class PartialCopy final : public IQorWebFile {
public:
    // No copy is kept with an empty `partialPath`.
    PartialCopy(IQorWebFile& inner, std::wstring partialPath);
    ~PartialCopy() { Close(); }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;

    // One attempt at `url`: the kept bytes fed to the inner target again, then only the rest asked
    // for (the whole body when nothing is kept); HttpTransfer's result. No transfer when `done` says
    // the kept bytes already complete the file. A 206 of another range, or a 416, drops the copy, so
    // the next attempt starts over.
    int TransferRest(const std::string& url, TransferOptions options,
                     const std::function<bool()>& done = nullptr);

    // Opens the inner target and writes the kept bytes to it: how many, and their validator. 0 when
    // nothing is kept, or the inner target refused them (the copy is then dropped): the transfer
    // then opens the target as for a whole body.
    uint64_t Reopen(std::string* validator);
    // Starts over: the inner target opened, the copy emptied.
    HRESULT Open() override;
    HRESULT Seek(uint32_t) override { return E_NOTIMPL; }
    HRESULT Write(const void* data, uint32_t size) override;
    HRESULT Close() override;
    HRESULT SetProgress(double fraction) override { return inner_.SetProgress(fraction); }

    // The bytes kept now.
    uint64_t Kept() const { return kept_; }
    // Deletes the copy (a finished file, or bytes that were not the file).
    void Drop();

private:
    void StopKeeping();

    IQorWebFile& inner_;
    std::wstring path_;
    ResponseValidators answer_;  // of the answer being received
    UniqueFile file_;
    bool keeping_ = false;
    bool started_ = false;  // the copy's first line is written
    uint64_t kept_ = 0;
};

}  // namespace qor
