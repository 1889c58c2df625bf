// Checks for names that come from the update server (file names, local and server folders,
// sub-index paths) and for channel names. They are joined to the program folder, so they must stay
// below it and must never name a device.
#pragma once
#include <string>

namespace qor {

// True for a path component that Windows reads as a device wherever it stands: CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9 (also with the superscript digits 1 to 3), CONIN$ and CONOUT$, in any
// case, with any extension and with trailing dots or blanks ("nul.txt", "Com1 .log", "CON..").
bool IsDeviceName(const std::wstring& component);

// True for a relative name that cannot leave the folder it is joined to: not absolute, no drive
// or UNC prefix, no ":" anywhere (drives, alternate data streams), no ".." component and no
// component that names a device; "/" and "\" both count as separators. The empty name is safe (it
// adds nothing).
bool IsSafeRelativeName(const std::wstring& name);

// True for a file name that is safe as above and names a file, not its folder: not empty, and its
// last component is neither empty ("modules\\") nor only dots and blanks ("." names the folder
// itself, which would then be emptied as a folder standing in the file's way).
bool IsSafeFileName(const std::wstring& name);

// True for a channel (module) name that can stand in "update\index<name>.dat" and in the channel's
// address as one plain name: not empty, no separator, no control character, none of the characters
// file names cannot hold (: * ? " < > |), not only dots and blanks, and not a device name.
bool IsSafeChannelName(const std::wstring& name);

// True for exactly 32 hexadecimal digits, the form of a check value and of a server file name.
bool IsCheckValueText(const std::wstring& text);

}  // namespace qor
