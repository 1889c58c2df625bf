// Files of a publication written in full under temporary names, put in place in one short burst
// of renames, so a server serving the folder meanwhile shows the old release or the new one.
#pragma once
#include <string>
#include <vector>

namespace qor {

struct StagedFile {
    std::wstring temporary;  // beside `final`
    std::wstring final;
};

// Renames in order, back to back. On a failure the files already renamed are put back as they were
// (from copies made before the first rename), and no temporary file stays.
bool PutStagedFilesInPlace(const std::vector<StagedFile>& files, std::wstring* error);
void DiscardStagedFiles(const std::vector<StagedFile>& files);

}  // namespace qor
