// Names on the server that every client can fetch. A client asks for indexes by their path in
// UTF-8 but for files and patches in its ANSI code page, so a server folder qorpub writes is plain
// ASCII; a first-level folder with any other name gets an ASCII server folder derived from it.
#pragma once
#include <string>

namespace qor {

// Letters, digits, '-', '_' and '.', not empty and not only dots.
bool IsPlainServerName(const std::wstring& name);

// `name` itself when plain; otherwise its plain characters with '_' for the others, then '-' and
// eight hex digits of its check value: the same folder name always gives the same server folder.
std::wstring ServerFolderName(const std::wstring& name);

// A server path (UTF-8) as libcurl sends it: the bytes the client composes (UTF-8 for indexes,
// the ANSI code page for files and patches), blanks and bytes past ASCII as %XX.
std::string RequestPath(const std::string& utf8Path, bool ansi);

// The name a static server looks up for that request (it decodes %XX to bytes and names its files
// in UTF-8), "/"-separated; false when the bytes are no UTF-8, so no file can have that name.
bool ServedName(const std::string& utf8Path, bool ansi, std::wstring* name);

}  // namespace qor
