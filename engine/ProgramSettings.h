// The [qor] section of qorver.dat beside the program: which keys the program reads, so that a key
// it does not know (a typo such as "pubkeys") is logged instead of silently doing nothing.
#pragma once
#include <string>
#include <vector>

namespace qor {

// Every key of [qor] some part of the program reads. One list for all of them: add a new setting here.
extern const wchar_t* const kProgramSettingKeys[];
extern const size_t kProgramSettingKeyCount;

// The names of the keys [qor] holds, as written; empty without a program folder or file.
std::vector<std::wstring> ProgramSettingNames();
// Whether [qor] has `key` (ASCII case ignored), also with an empty value.
bool HasProgramSetting(const wchar_t* key);
// One update-log line for each key of [qor] that is not in kProgramSettingKeys; the run goes on.
void LogUnknownProgramSettings();

}  // namespace qor
