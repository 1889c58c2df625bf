#include "tools/qorpub/StagedFiles.h"

#include <windows.h>

namespace qor {
namespace {

// A copy of what `file` replaces, kept until the whole burst is in place.
std::wstring KeptCopy(const StagedFile& file) { return file.final + L".qorpub-old"; }

void RemoveKeptCopies(const std::vector<StagedFile>& files, const std::vector<bool>& kept, size_t from) {
    for (size_t i = from; i < files.size(); ++i)
        if (kept[i]) ::DeleteFileW(KeptCopy(files[i]).c_str());
}

}  // namespace

bool PutStagedFilesInPlace(const std::vector<StagedFile>& files, std::wstring* error) {
    // Copies first, so the renames stay back to back and one that fails can be undone.
    std::vector<bool> kept(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        kept[i] = ::CopyFileW(files[i].final.c_str(), KeptCopy(files[i]).c_str(), FALSE) != FALSE;
        if (!kept[i] && ::GetFileAttributesW(files[i].final.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (error) *error = L"cannot keep a copy of " + files[i].final;
            ::DeleteFileW(KeptCopy(files[i]).c_str());
            RemoveKeptCopies(files, kept, 0);
            DiscardStagedFiles(files);
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (::MoveFileExW(files[i].temporary.c_str(), files[i].final.c_str(), MOVEFILE_REPLACE_EXISTING))
            continue;
        if (error) *error = L"cannot put in place " + files[i].final;
        // The ones before go back as they were, newest first.
        for (size_t j = i; j-- > 0;) {
            if (kept[j])
                ::MoveFileExW(KeptCopy(files[j]).c_str(), files[j].final.c_str(), MOVEFILE_REPLACE_EXISTING);
            else
                ::DeleteFileW(files[j].final.c_str());
        }
        RemoveKeptCopies(files, kept, i);
        DiscardStagedFiles(
            std::vector<StagedFile>(files.begin() + static_cast<std::ptrdiff_t>(i), files.end()));
        return false;
    }
    RemoveKeptCopies(files, kept, 0);
    return true;
}

void DiscardStagedFiles(const std::vector<StagedFile>& files) {
    for (const StagedFile& file : files) ::DeleteFileW(file.temporary.c_str());
}

}  // namespace qor
