// Where the program lives: its own file and folder. Relative paths of the engine resolve here.
#pragma once
#include <string>

namespace qor {

// Full path of the running exe; empty when the system cannot tell.
std::wstring GetProgramPath();
// The program's folder with a trailing backslash; empty when unknown.
std::wstring GetProgramFolder();

// The folder part of `path`, up to and including its last separator, with every "/" as "\";
// empty when the path has no separator. What follows it is path.substr(result.size()).
std::wstring FolderOfPath(const std::wstring& path);
// What follows the last separator ("\" or "/"): the file's own name; the whole path without one.
std::wstring NameOfPath(const std::wstring& path);

}  // namespace qor
