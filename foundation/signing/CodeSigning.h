// Authenticode checks through the system's trust services. Every failure (services missing, file
// missing or unsigned, signature broken, signer not accepted) answers false; nothing is logged.
// Not thread-safe: the checks run during start-up and on the installer thread, one at a time.
#pragma once
namespace qor {

// True only when the file's signature verifies and the signing certificate's subject contains
// the maker's company name (ignoring ASCII case). The one check of what the program loads from its
// own folder and of the installer packages it starts.
bool IsSignedByMaker(const wchar_t* path);

// The same for a path in the system ANSI code page.
bool IsSignedByMaker(const char* path);

}  // namespace qor
