#include "engine/ProgramSettings.h"

#include <windows.h>

#include <cwchar>

#include "foundation/log/LogWriter.h"
#include "platform/ModulePath.h"

namespace qor {

const wchar_t* const kProgramSettingKeys[] = {
    L"log",     L"server",       L"feedback",  L"patches",   L"pubkey",       L"connections",
    L"maxfile", L"maxinstaller", L"threshold", L"timestamp", L"timestampage", L"keysets",
};
const size_t kProgramSettingKeyCount = sizeof(kProgramSettingKeys) / sizeof(kProgramSettingKeys[0]);

namespace {

constexpr DWORD kNamesBuffer = 32768;

bool IsKnownSetting(const std::wstring& name) {
    for (size_t i = 0; i < kProgramSettingKeyCount; ++i)
        if (_wcsicmp(name.c_str(), kProgramSettingKeys[i]) == 0) return true;
    return false;
}

}  // namespace

std::vector<std::wstring> ProgramSettingNames() {
    std::vector<std::wstring> names;
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return names;
    std::vector<wchar_t> buffer(kNamesBuffer);
    // A null key name lists the section's keys, each ended by a null.
    const DWORD n = ::GetPrivateProfileStringW(L"qor", nullptr, L"", buffer.data(), kNamesBuffer,
                                               (folder + L"qorver.dat").c_str());
    for (DWORD at = 0; at < n && buffer[at];) {
        names.emplace_back(&buffer[at]);
        at += static_cast<DWORD>(names.back().size()) + 1;
    }
    return names;
}

bool HasProgramSetting(const wchar_t* key) {
    for (const std::wstring& name : ProgramSettingNames())
        if (_wcsicmp(name.c_str(), key) == 0) return true;
    return false;
}

void LogUnknownProgramSettings() {
    for (const std::wstring& name : ProgramSettingNames())
        if (!IsKnownSetting(name))
            WriteUpdateLog(L"qorver.dat的[qor]中有未知的设置项%s，已忽略", name.c_str());
}

}  // namespace qor
