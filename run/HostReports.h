// Reports to the member service's running host process: one registered window message to its
// hidden window, carrying the report's name and text as global atoms. Main thread only.
#pragma once
#include <windows.h>

#include <string>

namespace qor {

// The host window's class name and title and the report message, as last prepared.
extern std::wstring g_hostWindowClass;
extern std::wstring g_hostWindowTitle;
extern UINT g_hostReportMessage;

// Rebuilds the names and the message from the current first instance number. The message is 0
// when it could not be registered.
void PrepareHostMessages();

// Sends the two texts to the host window. Returns 0 when there is no such window, else 1; a reply
// atom from the host lands in `reply` (at most 260 characters) and is deleted.
int SendHostMessage(const std::wstring& first, const std::wstring& second, std::wstring& reply);

// One report; nothing is sent when either text is null or empty. Delivery is not confirmed.
void SendUsageReport(const wchar_t* name, const wchar_t* text);

}  // namespace qor
