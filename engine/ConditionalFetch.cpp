#include "engine/ConditionalFetch.h"

#include <windows.h>

#include "engine/DownloadAttempts.h"
#include "engine/StopRequest.h"
#include "foundation/progress/ProgressState.h"
#include "platform/TextConvert.h"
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
    // Saving and reading both get the value here, so they compare like with like. The narrowing
    // goes character by character and keeps only ASCII text intact.
    std::wstring value;
    if (!ComputeFileCheck(rawPath, nullptr, value)) return false;
    check->assign(value.begin(), value.end());
    return true;
}

}  // namespace

std::wstring ValidatorsPath(const std::wstring& localPath) { return localPath + L".validators"; }

bool ReadKeptValidators(const std::wstring& localPath, ResponseValidators* validators) {
    std::string text;
    // The limit leaves 32 bytes a line beyond the value; the longest name, Last-Modified, takes 17
    // of them with its ": " and CRLF.
    if (!ReadWholeFile(ValidatorsPath(localPath), kMaxValidatorsFileBytes, &text)) return false;
    ResponseValidators found;
    std::string copy;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline, start becomes text.size() + 1 and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) return false;
        // The first ": " splits the line, so a value may contain another. In ETag: "x" the colon
        // is at 4 and the value starts at 6.
        const std::string name = line.substr(0, colon), value = line.substr(colon + 2);
        if (!IsSafeValidatorValue(value)) return false;
        std::string* slot = name == kETag           ? &found.etag
                            : name == kLastModified ? &found.lastModified
                            : name == kCopy         ? &copy
                                                    : nullptr;
        if (!slot || !slot->empty()) return false;  // an unknown name, or one given twice
        *slot = value;
    }
    std::string current;
    // The local copy is read for its check value only once the text has proved complete. The
    // caller's validators are written only on success.
    if (found.Empty() || copy.empty() || !CopyCheck(localPath, &current) || current != copy) return false;
    *validators = found;
    return true;
}

bool SaveKeptValidators(const std::wstring& localPath, const ResponseValidators& validators) {
    const std::wstring path = ValidatorsPath(localPath);
    ::DeleteFileW(path.c_str());
    std::string copy;
    // The old file is already deleted here, so returning early leaves no validators rather than
    // outdated ones.
    if (!validators.TellLaterChanges() || !CopyCheck(localPath, &copy)) return false;
    std::string text;
    if (IsSafeValidatorValue(validators.etag)) text += std::string(kETag) + ": " + validators.etag + "\r\n";
    if (IsSafeValidatorValue(validators.lastModified))
        text += std::string(kLastModified) + ": " + validators.lastModified + "\r\n";
    text += std::string(kCopy) + ": " + copy + "\r\n";
    return WriteFileReplacing(path, text);
}

int FetchIfChanged(const std::wstring& localPath, const std::string& address, uint64_t maxBytes,
                   ProgressState* progress, TransferSession* session,
                   const std::function<bool(const std::wstring& copy)>& take, bool missingIsAnswer) {
    ResponseValidators kept;
    // The conditions vouch for the local copy only if it is still taken: otherwise a 304 would
    // leave the caller with nothing.
    const bool conditional = ReadKeptValidators(localPath, &kept) && take(localPath);
    if (!conditional) ::DeleteFileW(ValidatorsPath(localPath).c_str());

    const std::wstring fresh = localPath + L".new";
    CQorWebFile file;
    file.path = fresh;
    file.progress = progress;
    file.cancelFlag = StopFlag();
    ResponseValidators answer;
    TransferOptions options;
    options.session = session;
    options.conditions = conditional ? &kept : nullptr;
    options.validators = &answer;
    options.maxBodyBytes = maxBytes;
    bool current = false;
    const int r = RunDownloadAttempts(progress, [&](bool* last) {
        const int code = HttpTransfer(address.c_str(), &file, options);
        if (code == 304 && conditional) {
            current = true;
            *last = true;
            return 0;
        }
        if ((code == 404 || code == 410) && missingIsAnswer) *last = true;
        if (code != 0) return code;
        return take(fresh) ? 0 : kBadDownloadCode;
    });
    if (r != 0 || current) {
        ::DeleteFileW(fresh.c_str());
        if (current) ReportProgress(progress, 1.0);
        return r;
    }
    // The fresh copy was taken; the local copy follows, and with it the validators that describe
    // it. A copy that cannot be replaced keeps no validators, so the next run asks plainly.
    ::DeleteFileW(ValidatorsPath(localPath).c_str());
    if (::MoveFileExW(fresh.c_str(), localPath.c_str(), MOVEFILE_REPLACE_EXISTING))
        SaveKeptValidators(localPath, answer);
    else
        ::DeleteFileW(fresh.c_str());
    return 0;
}

int FetchBytesIfChanged(const std::wstring& localPath, const std::wstring& address, size_t maxBytes,
                        TransferSession* session, bool unconditional, std::string* bytes, bool* readable,
                        bool missingIsAnswer) {
    if (unconditional) ::DeleteFileW(ValidatorsPath(localPath).c_str());
    *readable = false;
    const int r = FetchIfChanged(
        localPath, ToUtf8(address), maxBytes, nullptr, session,
        [&](const std::wstring& copy) {
            *readable = ReadWholeFile(copy, maxBytes, bytes);
            return *readable || copy != localPath;
        },
        missingIsAnswer);
    if (r == 404 || r == 410 || (r == 0 && !*readable)) {
        ::DeleteFileW(localPath.c_str());
        ::DeleteFileW(ValidatorsPath(localPath).c_str());
    }
    return r;
}

int DownloadIndexIfChanged(const std::wstring& rawPath, const std::string& address,
                           const std::wstring& textPath, ProgressState* progress, TransferSession* session) {
    return FetchIfChanged(rawPath, address, kMaxPackedSize, progress, session, [&](const std::wstring& copy) {
        return UnpackFile(copy.c_str(), textPath.c_str());
    });
}

}  // namespace qor
