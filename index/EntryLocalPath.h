// Where a client keeps the file an index entry names: its LP and FN keys made one local path.
#pragma once
#include <string>

#include "index/IndexEntryKeys.h"

namespace qor {

// The local folder an LP value names: "%P%x%" gives x; "%X%x%" (any other second character)
// gives false (the section is skipped); anything else is used as it is.
bool ResolveLocalFolder(const std::wstring& lp, std::wstring* folder);

// The entry's local folder (LP after the rule above, "" without LP) and its local path (that folder
// + "\" + FN, or FN alone after an empty folder or one ending in "\"), both with "\" separators.
// False when LP refuses the entry. Neither name is checked here.
bool EntryLocalPath(const IndexEntryKeys& keys, std::wstring* folder, std::wstring* path);

}  // namespace qor
