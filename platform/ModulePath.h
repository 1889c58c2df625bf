// Where the program lives: its own file and folder. Relative paths of the engine resolve here.
#pragma once
#include <string>

namespace qor {

// Full path of the running exe; empty when the system cannot tell.
std::wstring GetProgramPath();
// The program's folder with a trailing backslash; empty when unknown.
std::wstring GetProgramFolder();

}  // namespace qor
