// The registered module list (HKCU\Software\Velmora\Qor, "3thmodule") and the feature
// descriptions the host component hands out. Main thread only; failures are never reported,
// they read as an empty list, a false or an untouched description.
#pragma once
#include <string>
#include <vector>

#include "run/ModuleDescription.h"

namespace qor {

class QorFunctionTable;

using ModuleList = std::vector<std::wstring>;

// Module names compare ignoring the case of ASCII letters only.
bool SameModuleName(const std::wstring& a, const std::wstring& b);

// Appends the registered names in stored order; returns how many were appended.
int ReadModuleList(ModuleList& list);
bool IsModuleRegistered(const std::wstring& name);
// Appends `name` to the stored list. The member service's key must exist already.
bool RegisterModule(const std::wstring& name);
// Removes the first stored name equal to `name`.
void UnregisterModule(const std::wstring& name);

// The description of feature `featureId`; left as it was when the host has none to give.
void GetModuleDescription(int featureId, ModuleDescription& description);
// Keeps the registered names that the host describes and does not exclude from upgrades, in the
// host's feature order and spelling.
void FilterModulesByHost(ModuleList& list);

// The same, against a given host wrapper instead of the process-wide one.
void GetModuleDescription(const QorFunctionTable& host, int featureId, ModuleDescription& description);
void FilterModulesByHost(const QorFunctionTable& host, ModuleList& list);

}  // namespace qor
