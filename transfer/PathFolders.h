// Creation of the folders along a path.
#pragma once
#include <string>

namespace qor {

// Creates every missing folder of the path up to its last separator ("\" or "/"; the file name is
// not created). Only a real root is skipped: a drive ("C:\"), a UNC share ("\\server\share\") or
// a leading separator; a relative path such as "ui\a.txt" has its first folder made too. Anything
// that exists under a folder's name, a file included, counts as present. False as soon as one
// folder cannot be created.
bool CreatePathFolders(const std::wstring& path);

}  // namespace qor
