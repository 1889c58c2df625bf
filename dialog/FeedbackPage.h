// Where the dialog's "report it to us" link goes: the member service's feedback form, or the
// address in qorver.dat beside the program ([qor] feedback=...).
#pragma once
#include <string>

namespace qor {

extern const wchar_t kDefaultFeedbackPage[];

std::wstring GetFeedbackPageAddress();

}  // namespace qor
