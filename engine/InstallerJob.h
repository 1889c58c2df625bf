// Standalone installer packages: a feature that is not kept up to date file by file comes as an
// installer, which the job downloads below "zemapp", checks and runs to its end.
#pragma once
#include <windows.h>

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

// Downloads job->package into the installer path (three attempts), and runs it when its
// Authenticode signature verifies, waiting for it to end. 0 when it was downloaded (and run, or
// not startable), E_FAIL when it could not be downloaded or failed the check; 0 for a null job.
// A stop request (StopRequest.h) ends it before the installer is started, with
// kStopRequestedResult and nothing more in the log.
int RunInstallerJob(UpdateJob* job);

// Thread procedure form: the exit code is RunInstallerJob's result.
DWORD WINAPI InstallerJobThreadProc(void* job);

}  // namespace qor
