// Standalone installer packages: a feature that is not kept up to date file by file comes as an
// installer, which the job downloads below "zemapp", checks and runs to its end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace qor {

class UpdateJob;

// The package text of a feature description: the installer's address, a blank, its arguments.
struct InstallerPackage {
    std::wstring address;    // before the first blank; the whole text without one or when it begins with one
    std::wstring arguments;  // after the first blank; the whole text without one
};
InstallerPackage SplitInstallerPackage(const std::wstring& text);

// The package address with "rand=<number>" added to its query: after "?", or after "&" when the
// address already has a query; before a fragment, which is never sent.
std::wstring InstallerRequestAddress(const std::wstring& address, int number);

// (program folder)\zemapp\(channel)\setup.exe; empty when the channel would lead out of zemapp.
std::wstring InstallerPath(const std::wstring& channel);

// The most bytes an installer package may have: [qor] maxinstaller=<MiB> in qorver.dat, from 1 to
// 4096, else kDefaultMaxInstallerMiB.
constexpr unsigned kDefaultMaxInstallerMiB = 256;
uint64_t MaxInstallerBytes();

// Downloads job->package into the installer path (three attempts in a row without new bytes,
// refused past MaxInstallerBytes(); a failed download leaves no package, only its partial copy
// beside it for the next run to resume), and runs it when its
// Authenticode signature verifies, waiting for it to end. 0 when it was downloaded (and run, or
// not startable), E_FAIL when it could not be downloaded or failed the check; 0 for a null job.
// A stop request (StopRequest.h) ends it before the installer is started, with
// kStopRequestedResult and nothing more in the log.
int RunInstallerJob(UpdateJob* job);

// Thread procedure form: the exit code is RunInstallerJob's result.
DWORD WINAPI InstallerJobThreadProc(void* job);

}  // namespace qor
