#include "run/HostReports.h"

#include "platform/TextFormat.h"
#include "run/CommandLine.h"

namespace qor {

std::wstring g_hostWindowClass;
std::wstring g_hostWindowTitle;
UINT g_hostReportMessage = 0;

namespace {

std::wstring InstanceName(const wchar_t* guid) { return FormatText(L"%d\\%ls", g_firstInstance, guid); }

WPARAM AddAtom(const std::wstring& text) {
    // Texts of more than 255 characters cannot become atoms and travel as 0.
    return text.empty() ? 0 : ::GlobalAddAtomW(text.c_str());
}

}  // namespace

void PrepareHostMessages() {
    g_hostWindowClass = InstanceName(L"{6061D8CD-432E-49ae-B85B-A7AF956E374D}");
    g_hostWindowTitle = InstanceName(L"{61A9EBE0-223E-4e46-94D6-CF86EAF25903}");
    g_hostReportMessage =
        ::RegisterWindowMessageW(InstanceName(L"{7D4BB7E1-D904-41c4-A2CA-4B2E16FD039E}").c_str());
}

int SendHostMessage(const std::wstring& first, const std::wstring& second, std::wstring& reply) {
    HWND host = ::FindWindowW(g_hostWindowClass.c_str(), g_hostWindowTitle.c_str());
    if (!host) return 0;
    WPARAM firstAtom = AddAtom(first);
    LPARAM secondAtom = static_cast<LPARAM>(AddAtom(second));
    // The atoms we add are the host's to dispose of.
    LRESULT answer = ::SendMessageW(host, g_hostReportMessage, firstAtom, secondAtom);
    if (answer != 0) {
        ATOM atom = static_cast<ATOM>(answer);
        reply.assign(260, L'\0');
        UINT length = ::GlobalGetAtomNameW(atom, &reply[0], 260);
        ::GlobalDeleteAtom(atom);
        // The length leaves out the terminator and is 0 when the atom cannot be read, which makes
        // the reply empty.
        reply.resize(length);
    }
    return 1;
}

void SendUsageReport(const wchar_t* name, const wchar_t* text) {
    if (!name || !*name || !text || !*text) return;
    std::wstring reply;
    SendHostMessage(name, text, reply);
}

}  // namespace qor
