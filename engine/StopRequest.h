// Process-wide "stop requested" flag: the dialog sets it when the user cancels, the engine checks
// it between files so a cancelled job changes no further local file.
#pragma once

namespace qor {

void RequestStop();
void ClearStopRequest();
bool StopRequested();

// Result of a job step that stopped because a stop was requested: HRESULT_FROM_WIN32(ERROR_CANCELLED).
constexpr int kStopRequestedResult = static_cast<int>(0x800704C7);

}  // namespace qor
