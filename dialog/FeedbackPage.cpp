/*
 * Builds a link from the server's address and lets an ini file replace it.
 */
#include "dialog/FeedbackPage.h"

#include <windows.h>

namespace qor {

const wchar_t kFeedbackFormPath[] = L"/feedback/write.php?id=34";

std::wstring FeedbackPageAddress(const std::wstring& serverBase, const std::wstring& settingsFile) {
    // With "://" at index 4 the search starts at 7, past its slashes. If no slash follows, npos
    // makes substr keep everything.
    const size_t scheme = serverBase.find(L"://");
    const size_t pathStart =
        scheme == std::wstring::npos ? serverBase.find(L'/') : serverBase.find(L'/', scheme + 3);
    const std::wstring fallback = serverBase.substr(0, pathStart) + kFeedbackFormPath;
    if (settingsFile.empty()) return fallback;
    wchar_t value[2048] = {};
    const DWORD n =
        ::GetPrivateProfileStringW(L"qor", L"feedback", fallback.c_str(), value, 2048, settingsFile.c_str());
    // An empty entry gives 0 and so the fallback.
    return n > 0 ? std::wstring(value, n) : fallback;
}

}  // namespace qor
