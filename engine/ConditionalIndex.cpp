/*
 * Downloads a packed index and unpacks it to text, sparing the transfer when the server confirms
 * the raw copy from an earlier run. The kept validators are used only if they match that raw copy
 * and it still unpacks; the text is then already in place when a 304 arrives. Otherwise the new
 * raw file is downloaded beside the old one, unpacked, moved over it, and its validators are
 * written last. That order keeps the validators from describing a raw copy they did not come with.
 */
#include "engine/ConditionalIndex.h"

#include <windows.h>

#include "engine/FileDownload.h"
#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "platform/WholeFile.h"
#include "transfer/FileCheck.h"
#include "transfer/HttpTransfer.h"
#include "transfer/QorWebFile.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// Three lines of at most kMaxValidatorLength characters and their names.
constexpr size_t kMaxValidatorsFileBytes = 3 * (kMaxValidatorLength + 32);

constexpr char kETag[] = "ETag";
constexpr char kLastModified[] = "Last-Modified";
constexpr char kCopy[] = "Copy";

// The check value of the raw copy the validators were kept for.
bool CopyCheck(const std::wstring& rawPath, std::string* check) {
    // The wide check value is narrowed one character at a time, which is lossless for ASCII only.
    std::wstring value;
    if (!ComputeFileCheck(rawPath, nullptr, value)) return false;
    check->assign(value.begin(), value.end());
    return true;
}

}  // namespace

std::wstring IndexValidatorsPath(const std::wstring& rawPath) {
    const std::wstring suffix = L".dat";
    // The suffix is replaced only in this exact lower case and only if something precedes it:
    // a.dat gives a.validators, while a.DAT gives a.DAT.validators and a bare .dat gives
    // .dat.validators.
    const bool dat = rawPath.size() > suffix.size() &&
                     rawPath.compare(rawPath.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (dat ? rawPath.substr(0, rawPath.size() - suffix.size()) : rawPath) + L".validators";
}

bool ReadIndexValidators(const std::wstring& rawPath, ResponseValidators* validators) {
    std::string text;
    if (!ReadWholeFile(IndexValidatorsPath(rawPath), kMaxValidatorsFileBytes, &text)) return false;
    ResponseValidators found;
    std::string copy;
    size_t start = 0;
    // Each pass takes one line, ending in LF or CRLF or at the end of the text. An empty line has
    // no ": " and makes the whole file invalid.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) return false;
        const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        if (!IsSafeValidatorValue(value)) return false;
        std::string* slot = name == kETag           ? &found.etag
                            : name == kLastModified ? &found.lastModified
                            : name == kCopy         ? &copy
                                                    : nullptr;
        // A filled slot is how a repeated name is noticed, so the order of the lines does not
        // matter.
        if (!slot || !slot->empty()) return false;  // an unknown name, or one given twice
        *slot = value;
    }
    std::string current;
    // One validator is enough, but the Copy line is required: without it nothing shows that the
    // raw file is still the one the validators came with.
    if (found.Empty() || copy.empty() || !CopyCheck(rawPath, &current) || current != copy) return false;
    *validators = found;
    return true;
}

bool SaveIndexValidators(const std::wstring& rawPath, const ResponseValidators& validators) {
    const std::wstring path = IndexValidatorsPath(rawPath);
    ::DeleteFileW(path.c_str());
    std::string copy;
    // Validators that cannot reveal a later change are dropped, as is the case where the raw copy
    // cannot be read for its check value.
    if (!validators.TellLaterChanges() || !CopyCheck(rawPath, &copy)) return false;
    std::string text;
    if (IsSafeValidatorValue(validators.etag)) text += std::string(kETag) + ": " + validators.etag + "\r\n";
    if (IsSafeValidatorValue(validators.lastModified))
        text += std::string(kLastModified) + ": " + validators.lastModified + "\r\n";
    // The Copy line is written last, after one or both validators, in the form ReadIndexValidators
    // parses.
    text += std::string(kCopy) + ": " + copy + "\r\n";
    return WriteFileReplacing(path, text);
}

int DownloadIndexIfChanged(const std::wstring& rawPath, const std::string& address,
                           const std::wstring& textPath, ProgressState* progress, TransferSession* session) {
    ResponseValidators kept;
    // The conditions vouch for the local copy only if it still reads: otherwise a 304 would
    // leave the walk with nothing.
    const bool conditional =
        ReadIndexValidators(rawPath, &kept) && UnpackFile(rawPath.c_str(), textPath.c_str());
    if (!conditional) ::DeleteFileW(IndexValidatorsPath(rawPath).c_str());

    const std::wstring fresh = rawPath + L".new";
    CQorWebFile file;
    file.path = fresh;
    file.progress = progress;
    file.cancelFlag = StopFlag();
    ResponseValidators answer;
    TransferOptions options;
    options.session = session;
    // A null pointer makes the request unconditional. kept and answer are separate, so the
    // validators sent are not mixed with those received.
    options.conditions = conditional ? &kept : nullptr;
    options.validators = &answer;
    bool current = false;
    const int r = RunDownloadAttempts(progress, [&](bool* last) {
        const int code = HttpTransfer(address.c_str(), &file, options);
        if (code == 304 && conditional) {
            current = true;
            *last = true;
            return 0;
        }
        if (code != 0) return code;
        // A body that does not unpack gives kBadDownloadCode and leaves last false, so another
        // attempt follows while any remain.
        return UnpackFile(fresh.c_str(), textPath.c_str()) ? 0 : kBadDownloadCode;
    });
    // After a failure or a 304, rawPath is untouched, and validators that were good enough to send
    // stay for the next run.
    if (r != 0 || current) {
        ::DeleteFileW(fresh.c_str());
        if (current) ReportProgress(progress, 1.0);
        return r;
    }
    // The text is the new index now; the raw copy follows, and with it the validators that
    // describe it. A copy that cannot be replaced keeps no validators, so the next run asks plainly.
    ::DeleteFileW(IndexValidatorsPath(rawPath).c_str());
    // The check value is taken from the file at rawPath, so saving has to wait for the move.
    if (::MoveFileExW(fresh.c_str(), rawPath.c_str(), MOVEFILE_REPLACE_EXISTING))
        SaveIndexValidators(rawPath, answer);
    else
        ::DeleteFileW(fresh.c_str());
    // This is also reached when the move failed: the text has already been unpacked from the fresh
    // body, and only the next run's conditions are lost.
    return 0;
}

}  // namespace qor
