// Creation of the folders along a path.
#pragma once
#include <string>

namespace qor {

// Creates every missing folder of the path up to its last backslash (the file name is not
// created). The first three characters (a drive prefix such as C:\) are skipped. Anything that
// exists under a folder's name, a file included, counts as present. False as soon as one folder
// cannot be created.
bool CreatePathFolders(const std::wstring& path);

}  // namespace qor
