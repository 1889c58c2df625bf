// Checks for names that come from the update server (file names, local and server folders,
// sub-index paths). They are joined to the program folder, so they must stay below it.
#pragma once
#include <string>

namespace qor {

// True for a relative name that cannot leave the folder it is joined to: not absolute, no drive
// or UNC prefix, no ":" anywhere (drives, alternate data streams) and no ".." component; "/" and
// "\" both count as separators. The empty name is safe (it adds nothing).
bool IsSafeRelativeName(const std::wstring& name);

// True for a file name that is safe as above and names a file, not its folder: not empty, and its
// last component is neither empty ("modules\\") nor only dots and blanks ("." names the folder
// itself, which would then be emptied as a folder standing in the file's way).
bool IsSafeFileName(const std::wstring& name);

// True for exactly 32 hexadecimal digits, the form of a check value and of a server file name.
bool IsCheckValueText(const std::wstring& text);

// The local form of a server path: every "/" becomes "\".
std::wstring LocalSeparators(std::wstring path);

}  // namespace qor
