#include "engine/PartialCopy.h"

#include <vector>

#include "platform/ModulePath.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

constexpr char kFirstLine[] = "qorupd partial 1\n";
// A folder of their own in each staging folder: a look for an entry's copies reads only them.
constexpr wchar_t kPartialFolder[] = L"~partial\\";
constexpr DWORD kReplayBytes = 256 * 1024;

// The validator a range request can be tied to: a weak ETag cannot.
std::string RangeValidator(const ResponseValidators& answer) {
    if (IsSafeValidatorValue(answer.etag) && answer.etag.compare(0, 2, "W/") != 0) return answer.etag;
    if (IsSafeValidatorValue(answer.lastModified)) return answer.lastModified;
    return std::string();
}

// Reads the copy's two lines; false for anything that is not a copy this program wrote.
bool ReadHeader(HANDLE file, std::string* validator, uint64_t* headerBytes) {
    char text[sizeof kFirstLine + kMaxValidatorLength + 2];
    DWORD read = 0;
    if (!::ReadFile(file, text, sizeof text, &read, nullptr)) return false;
    const std::string head(text, read);
    const size_t first = sizeof kFirstLine - 1;
    if (head.compare(0, first, kFirstLine) != 0) return false;
    const size_t end = head.find('\n', first);
    if (end == std::string::npos) return false;
    *validator = head.substr(first, end - first);
    *headerBytes = end + 1;
    return IsSafeValidatorValue(*validator);
}

uint64_t FileBytes(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// The kept bytes of the copy at `path` (0 for none), its file left open at their end in *file.
uint64_t OpenKept(const std::wstring& path, UniqueFile* file, std::string* validator) {
    file->Reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file->Valid()) return 0;
    uint64_t header = 0;
    if (!ReadHeader(file->Get(), validator, &header) || FileBytes(file->Get()) <= header) {
        file->Reset();
        return 0;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(header);
    ::SetFilePointerEx(file->Get(), at, nullptr, FILE_BEGIN);
    return FileBytes(file->Get()) - header;
}

}  // namespace

std::wstring PartialCopyPath(const std::wstring& path, const std::wstring& serverName) {
    return FolderOfPath(path) + kPartialFolder + NameOfPath(path) + L"." + serverName + L".partial";
}

void DropPartialCopies(const std::wstring& path, const std::wstring& serverName) {
    const std::wstring folder = FolderOfPath(path) + kPartialFolder;
    const std::wstring keep =
        serverName.empty() ? std::wstring() : NameOfPath(PartialCopyPath(path, serverName));
    WIN32_FIND_DATAW found;
    std::vector<std::wstring> names;
    {
        UniqueFind find(::FindFirstFileW((folder + NameOfPath(path) + L".*.partial").c_str(), &found));
        if (!find.Valid()) return;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && keep != found.cFileName)
                names.push_back(found.cFileName);
        } while (::FindNextFileW(find.Get(), &found));
    }
    for (const std::wstring& name : names) ::DeleteFileW((folder + name).c_str());
    ::RemoveDirectoryW(folder.c_str());  // only when it holds nothing more
}

void DeletePartialCopy(const std::wstring& partialPath) {
    ::DeleteFileW(partialPath.c_str());
    ::RemoveDirectoryW(FolderOfPath(partialPath).c_str());
}

bool PartialCopyKept(const std::wstring& partialPath) {
    UniqueFile file;
    std::string validator;
    return OpenKept(partialPath, &file, &validator) != 0;
}

PartialCopy::PartialCopy(IQorWebFile& inner, std::wstring partialPath)
    : inner_(inner), path_(std::move(partialPath)) {
    if (path_.empty()) return;
    std::string validator;
    kept_ = OpenKept(path_, &file_, &validator);
    file_.Reset();
}

int PartialCopy::TransferRest(const std::string& url, TransferOptions options,
                              const std::function<bool()>& done) {
    options.validators = &answer_;
    options.resumeFrom = Reopen(&options.ifRange);
    // More than the body may hold is not a start of it.
    if (options.maxBodyBytes && options.resumeFrom >= options.maxBodyBytes) {
        Drop();
        options.resumeFrom = 0;
    }
    if (options.resumeFrom && done && done()) {
        Close();
        return 0;
    }
    const int r = HttpTransfer(url.c_str(), this, options);
    if (r == 206 || r == 416) Drop();
    return r;
}

uint64_t PartialCopy::Reopen(std::string* validator) {
    Close();
    keeping_ = false;
    kept_ = OpenKept(path_, &file_, validator);
    if (kept_ == 0) {
        Drop();
        return 0;
    }
    if (FAILED(inner_.Open())) {
        file_.Reset();
        kept_ = 0;
        return 0;
    }
    std::vector<char> block(kReplayBytes);
    for (uint64_t left = kept_; left > 0;) {
        DWORD read = 0;
        const DWORD want = left < kReplayBytes ? static_cast<DWORD>(left) : kReplayBytes;
        if (!::ReadFile(file_.Get(), block.data(), want, &read, nullptr) || read != want ||
            FAILED(inner_.Write(block.data(), read))) {
            inner_.Close();
            Drop();
            return 0;
        }
        left -= read;
    }
    keeping_ = true;
    started_ = true;
    return kept_;
}

HRESULT PartialCopy::Open() {
    const HRESULT hr = inner_.Open();
    file_.Reset();  // the kept bytes' handle, when an answer to a range request starts over
    keeping_ = false;
    kept_ = 0;
    started_ = false;
    if (path_.empty()) return hr;
    const bool opened = WithPathFolders(path_, [this] {
        file_.Reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return file_.Valid();
    });
    keeping_ = opened;
    return hr;
}

HRESULT PartialCopy::Write(const void* data, uint32_t size) {
    const HRESULT hr = inner_.Write(data, size);
    if (FAILED(hr) || !keeping_) return hr;
    DWORD written = 0;
    if (!started_) {
        // The answer's headers have all arrived by its first byte.
        const std::string validator = RangeValidator(answer_);
        const std::string line = kFirstLine + validator + "\n";
        if (validator.empty() ||
            !::WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size()) {
            StopKeeping();
            return hr;
        }
        started_ = true;
    }
    if (!::WriteFile(file_.Get(), data, size, &written, nullptr) || written != size) {
        StopKeeping();
        return hr;
    }
    kept_ += size;
    return hr;
}

HRESULT PartialCopy::Close() {
    inner_.Close();
    file_.Reset();
    return S_OK;
}

void PartialCopy::Drop() {
    StopKeeping();
    if (!path_.empty()) DeletePartialCopy(path_);
}

void PartialCopy::StopKeeping() {
    // What is kept no longer follows what the inner target took; nothing of it is worth resuming.
    file_.Reset();
    if (keeping_) ::DeleteFileW(path_.c_str());
    keeping_ = false;
    kept_ = 0;
}

}  // namespace qor
