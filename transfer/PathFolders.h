// The folders along a path: made when missing, emptied when one stands where a file belongs.
#pragma once
#include <windows.h>

#include <string>

namespace qor {

// Creates every missing folder of the path up to its last separator ("\" or "/"; the file name is
// not created). Only a real root is skipped: a drive ("C:\"), a UNC share ("\\server\share\") or
// a leading separator; a relative path such as "ui\a.txt" has its first folder made too. Anything
// that exists under a folder's name, a file included, counts as present. False as soon as one
// folder cannot be created.
bool CreatePathFolders(const std::wstring& path);

// Deletes everything inside a folder, recursively; the folder itself stays.
bool EmptyFolder(const std::wstring& folder);

// A symbolic link or junction (or a reparse point whose tag the system does not give): removed as a
// link where a file belongs, never read or emptied through. Other reparse points (deduplicated
// files, cloud placeholders) are ordinary files and folders.
bool IsLinkReparsePoint(unsigned long attributes, unsigned long tag);

// Does `step` (a call that fails with false and the thread's last error); when it failed because a
// folder on the way to `path` is missing, makes the folders and does it once more. Most files go
// into folders that are already there, and looking at every folder first costs more than the one
// failed call of the first file in a new folder.
template <typename Step>
bool WithPathFolders(const std::wstring& path, Step step) {
    if (step()) return true;
    if (::GetLastError() != ERROR_PATH_NOT_FOUND || !CreatePathFolders(path)) return false;
    return step();
}

}  // namespace qor
