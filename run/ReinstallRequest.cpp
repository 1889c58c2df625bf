#include "run/ReinstallRequest.h"

#include <windows.h>

#include "host/QorPopUI.h"
#include "platform/MemberRegistry.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"
#include "run/HostReports.h"

namespace qor {

namespace {

const int kChoiceAccepted = 3;

// The stored feature id; 0 when there is none. Only a 4-byte REG_DWORD is a request: the bytes of
// a text "4" would read as 52, and a shorter value only in part; such a value is not ours.
int ReadRequest(HKEY key) {
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, kReinstallValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return static_cast<int>(value);
}

// The retry page's outcome: 1 accepted, 0 declined, -1 not shown or not offered.
int OfferRetryPage(HKEY key, int featureId, const std::wstring& featureName) {
    QorPopUI popUp;
    if (!popUp.Load(g_firstInstance, g_secondInstance)) return -1;
    const int choice = popUp.ShowPage(FormatRetryPage(featureId, featureName));
    if (choice < 0) return -1;
    ::RegDeleteValueW(key, kReinstallValue);
    return choice == kChoiceAccepted ? 1 : 0;
}

}  // namespace

std::wstring FormatAutoDownReport(int featureId, int pop, int jobResult) {
    return FormatText(L"down=%d&function=%d&pop=%d&errmsg=%u", jobResult < 0 ? 2 : 1, featureId, pop,
                      static_cast<unsigned>(jobResult));
}

std::wstring FormatRetryPage(int featureId, const std::wstring& featureName) {
    return L"retry_inst3th_pp.html?id=" + std::to_wstring(featureId) + L"&name=" + featureName;
}

void HandleReinstallRequest(const ModuleList& updated, int jobResult) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kReinstallKey, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
                        key.Put()) != ERROR_SUCCESS)
        key.Reset();
    const int featureId = key ? ReadRequest(key.Get()) : 0;
    if (featureId == 0) return;

    ModuleDescription description;
    GetModuleDescription(featureId, description);
    int pop = -1;
    if (jobResult >= 0 && !description.moduleName.empty()) {
        for (const auto& name : updated) {
            if (!SameModuleName(name, description.moduleName)) continue;
            pop = OfferRetryPage(key.Get(), featureId, description.featureName);
            // One request, one question: a module the host lists under two ids appears twice in
            // the list, and the user must not be asked again about a request already answered.
            break;
        }
    }

    PrepareHostMessages();
    SendUsageReport(L"zem_3f_autodown", FormatAutoDownReport(featureId, pop, jobResult).c_str());
}

}  // namespace qor
