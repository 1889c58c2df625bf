// Where the dialog's "report it to us" link goes: the address in qorver.dat beside the program
// ([qor] feedback=...), else the feedback form on the update server's host.
#pragma once
#include <string>

namespace qor {

// The form's path below the server's scheme, host and port.
extern const wchar_t kFeedbackFormPath[];

// serverBase: the update server's base address; settingsFile: qorver.dat's path, or empty when
// the program folder is unknown.
std::wstring FeedbackPageAddress(const std::wstring& serverBase, const std::wstring& settingsFile);

}  // namespace qor
