// The stored reinstall request (HKCU\Software\Velmora\Qor\qor3th, "NeedReInstall"): the feature
// whose enabling failed and should be offered again. An unattended upgrade honours it with the
// member UI component's retry page and reports the outcome to the host.
#pragma once
#include <string>

#include "run/ModuleRecords.h"

namespace qor {

// The "zem_3f_autodown" report text: down=1 for a job result of 0 or more, 2 for a failure; the
// result itself as an unsigned number.
std::wstring FormatAutoDownReport(int featureId, int pop, int jobResult);

// The retry page for one feature, as the member UI component takes it.
std::wstring FormatRetryPage(int featureId, const std::wstring& featureName);

// After an update job without the dialog: when a request is stored, the job did not fail and the
// requested feature's module is among `updated`, offers the retry page. An accepted or declined
// page consumes the request; a page that was not shown keeps it. Any stored request is reported.
void HandleReinstallRequest(const ModuleList& updated, int jobResult);

}  // namespace qor
