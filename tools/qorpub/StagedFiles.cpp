#include "tools/qorpub/StagedFiles.h"

#include <windows.h>

namespace qor {

bool PutStagedFilesInPlace(const std::vector<StagedFile>& files, std::wstring* error) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (!::MoveFileExW(files[i].temporary.c_str(), files[i].final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            if (error) *error = L"cannot put in place " + files[i].final;
            DiscardStagedFiles(
                std::vector<StagedFile>(files.begin() + static_cast<std::ptrdiff_t>(i), files.end()));
            return false;
        }
    }
    return true;
}

void DiscardStagedFiles(const std::vector<StagedFile>& files) {
    for (const StagedFile& file : files) ::DeleteFileW(file.temporary.c_str());
}

}  // namespace qor
