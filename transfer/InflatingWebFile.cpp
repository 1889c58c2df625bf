#include "transfer/InflatingWebFile.h"

#include <zlib.h>

#include "platform/LastError.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

// What one call of inflate may produce before it is written: a few writes per received block.
constexpr size_t kOutputBytes = 256 * 1024;

}  // namespace

CInflatingWebFile::CInflatingWebFile() = default;

CInflatingWebFile::~CInflatingWebFile() { Close(); }

HRESULT CInflatingWebFile::Open() {
    Close();
    // Assume failure until both file and stream exist; after a failed Open, Write then returns an
    // invalid-handle error instead of touching a null stream.
    state_ = State::kWriteFailed;
    unpacked_ = 0;
    dropped_ = 0;
    md5_.Reset();
    sha256_.reset(withSha256 ? new Sha256Stream : nullptr);
    const bool opened = WithPathFolders(path, [this] {
        file_.Reset(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return file_.Valid();
    });
    if (!opened) return LastErrorResult();
    stream_.reset(new z_stream());
    // inflateInit expects a zlib header, so a gzip or raw deflate body ends in kBadData.
    if (::inflateInit(stream_.get()) != Z_OK) {
        stream_.reset();
        return E_OUTOFMEMORY;
    }
    if (out_.empty()) out_.resize(kOutputBytes);
    state_ = State::kInflating;
    return S_OK;
}

HRESULT CInflatingWebFile::Seek(uint32_t) { return E_NOTIMPL; }

HRESULT CInflatingWebFile::Write(const void* data, uint32_t size) {
    HRESULT hr;
    switch (state_) {
        case State::kInflating:
            hr = Inflate(static_cast<const unsigned char*>(data), size);
            break;
        case State::kComplete:
        case State::kBadData:
            hr = Drop(size);
            break;
        case State::kWriteFailed:
        case State::kIdle:
            hr = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
            break;
        default:
            hr = E_FAIL;
            break;
    }
    // A cancel overrides the block's result but leaves state_ alone, so Complete() can be true
    // although this call failed.
    if (CancelSet(cancelFlag)) return E_FAIL;
    return hr;
}

HRESULT CInflatingWebFile::Inflate(const unsigned char* data, uint32_t size) {
    z_stream& stream = *stream_;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = size;
    for (;;) {
        stream.next_out = out_.data();
        stream.avail_out = static_cast<uInt>(out_.size());
        int rc = ::inflate(&stream, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0) rc = Z_OK;  // it only wants more input
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Not the file (an error page, or damaged): the status, or 89, tells the caller.
            state_ = State::kBadData;
            return Drop(stream.avail_in);
        }
        const DWORD produced = static_cast<DWORD>(out_.size() - stream.avail_out);
        if (produced) {
            // A stream that unpacks past the limit is refused before it reaches the disk.
            if (unpacked_ + produced > maxUnpacked) {
                state_ = State::kRefused;
                return E_FAIL;
            }
            md5_.Update(out_.data(), produced);
            if (sha256_) sha256_->Update(out_.data(), produced);
            DWORD written = 0;
            if (!::WriteFile(file_.Get(), out_.data(), produced, &written, nullptr) || written != produced) {
                state_ = State::kWriteFailed;
                return LastErrorResult();
            }
            unpacked_ += produced;
        }
        if (rc == Z_STREAM_END) {
            EndStream();
            // What follows the stream is not part of the file (the one-call unpacking ignores it too).
            return Drop(stream.avail_in);
        }
        if (stream.avail_in == 0 && stream.avail_out != 0) return S_OK;
    }
}

HRESULT CInflatingWebFile::Drop(uint32_t size) {
    dropped_ += size;
    // The count runs across blocks: 1048576 dropped bytes in total pass, one more refuses. That
    // also turns a kComplete stream into kRefused, so its check value is no longer given.
    if (dropped_ <= kMaxDroppedBytes) return S_OK;
    state_ = State::kRefused;
    return E_FAIL;
}

void CInflatingWebFile::EndStream() {
    // The digests are stored here once, because CheckValue and Content may be called repeatedly
    // and after Close.
    md5_.Finish(md5Digest_);
    if (sha256_) sha256Digest_ = sha256_->Final();
    state_ = State::kComplete;
}

HRESULT CInflatingWebFile::Close() {
    // inflateEnd must run before the z_stream is deleted, as it frees zlib's internal buffers. The
    // null test lets Close run repeatedly, as Open and the destructor call it too.
    if (stream_) {
        ::inflateEnd(stream_.get());
        stream_.reset();
    }
    file_.Reset();
    return S_OK;
}

HRESULT CInflatingWebFile::SetProgress(double fraction) {
    return ReportTargetProgress(cancelFlag, progress, fraction);
}

bool CInflatingWebFile::CheckValue(const wchar_t* name, std::wstring* check) const {
    if (!Complete()) return false;
    *check = CheckValueFromDigest(md5Digest_, name);
    return true;
}

bool CInflatingWebFile::Content(Sha256Digest* digest, uint64_t* size) const {
    if (!Complete()) return false;
    if (digest) *digest = sha256Digest_;
    if (size) *size = unpacked_;
    return true;
}

}  // namespace qor
