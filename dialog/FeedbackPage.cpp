#include "dialog/FeedbackPage.h"

#include <windows.h>

#include "platform/ModulePath.h"

namespace qor {

const wchar_t kDefaultFeedbackPage[] = L"https://member.velmora.com/feedback/write.php?id=34";

std::wstring GetFeedbackPageAddress() {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return kDefaultFeedbackPage;
    wchar_t value[2048] = {};
    const DWORD n = ::GetPrivateProfileStringW(L"qor", L"feedback", kDefaultFeedbackPage, value, 2048,
                                               (folder + L"qorver.dat").c_str());
    return n > 0 ? std::wstring(value, n) : std::wstring(kDefaultFeedbackPage);
}

}  // namespace qor
