// A download target for files the server sends as zlib streams: the body is unpacked into the
// destination as it arrives, and the unpacked bytes are hashed on their way to the disk, so the
// file is written once and never read back for its check value.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sha256/Sha256.h"
#include "platform/UniqueHandle.h"
#include "transfer/Md5.h"
#include "transfer/QorWebFile.h"
#include "transfer/UnpackFile.h"

struct z_stream_s;

namespace qor {

struct ProgressState;

class CInflatingWebFile final : public IQorWebFile {
public:
    // Bytes of a body that are read and dropped: a body that is no zlib stream (an error page,
    // whose status is then the transfer's result) and anything after the end of the stream. Past
    // this the body is refused.
    static constexpr uint64_t kMaxDroppedBytes = 1024 * 1024;

    CInflatingWebFile();
    ~CInflatingWebFile();
    CInflatingWebFile(const CInflatingWebFile&) = delete;
    CInflatingWebFile& operator=(const CInflatingWebFile&) = delete;

    // Creates the file (replacing any; missing folders made), readable by others meanwhile, and
    // starts a new stream. The system error when the file or a folder cannot be made.
    HRESULT Open() override;
    // E_NOTIMPL: a stream is unpacked in order.
    HRESULT Seek(uint32_t offset) override;
    // Unpacks the block and writes what comes out. Refuses (a failure, which ends the transfer)
    // when the unpacked size would pass maxUnpacked, when writing fails, when more than
    // kMaxDroppedBytes were dropped, and when the cancel flag is set (tested after the block).
    HRESULT Write(const void* data, uint32_t size) override;
    // Ends the stream and closes the file; always S_OK.
    HRESULT Close() override;
    // E_FAIL when the cancel flag is set; otherwise the fraction goes to the progress record.
    HRESULT SetProgress(double fraction) override;

    // Since the last Open: the stream came to its end and all of it is written.
    bool Complete() const { return state_ == State::kComplete; }
    // The body was no zlib stream, unpacked past the limit, or dropped too much: it is not the
    // file, whatever the transfer's result.
    bool BadData() const { return state_ == State::kBadData || state_ == State::kRefused; }
    // The check value of what was written (see ComputeFileCheck), for a complete stream only.
    bool CheckValue(const wchar_t* name, std::wstring* check) const;
    // The SHA-256 (when asked for before Open) and size of what was written, complete streams only.
    bool Content(Sha256Digest* digest, uint64_t* size) const;

    std::wstring path;                              // full path of the file to write
    ProgressState* progress = nullptr;              // receives the fraction of the download, or null
    const std::atomic<bool>* cancelFlag = nullptr;  // not owned; when set the download stops, or null
    bool withSha256 = false;                        // also hash the content with SHA-256
    uint64_t maxUnpacked = kMaxUnpackedSize;        // the unpacking limit

private:
    enum class State {
        kIdle,         // not opened
        kInflating,    // the stream goes on
        kComplete,     // the stream ended; whatever follows is dropped
        kBadData,      // not a zlib stream; the rest is dropped
        kRefused,      // over a limit: every further block is refused
        kWriteFailed,  // the file could not be made or written
    };
    HRESULT Inflate(const unsigned char* data, uint32_t size);
    HRESULT Drop(uint32_t size);
    void EndStream();

    UniqueFile file_;
    std::unique_ptr<z_stream_s> stream_;  // while a stream is open
    State state_ = State::kIdle;
    uint64_t unpacked_ = 0;
    uint64_t dropped_ = 0;
    Md5 md5_;
    uint8_t md5Digest_[16] = {};
    std::unique_ptr<Sha256Stream> sha256_;
    Sha256Digest sha256Digest_{};
    std::vector<unsigned char> out_;
};

}  // namespace qor
