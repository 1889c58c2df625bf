/*
 * Reads the server address, the connection count and the file size limit from the [qor] section of
 * qorver.dat in the program folder. Nothing is cached here: each call asks for its setting again,
 * and without a program folder it uses the default.
 */
#include "engine/UpdateServer.h"

#include <windows.h>

#include "platform/ModulePath.h"
#include "transfer/UnpackFile.h"

namespace qor {

const wchar_t kDefaultUpdateServer[] = L"https://update.velmora.com";

std::wstring GetUpdateServerBase() {
    std::wstring base = kDefaultUpdateServer;
    std::wstring folder = GetProgramFolder();
    if (!folder.empty()) {
        wchar_t value[2048] = {};
        DWORD n = ::GetPrivateProfileStringW(L"qor", L"server", kDefaultUpdateServer, value, 2048,
                                             (folder + L"qorver.dat").c_str());
        // An empty server= value gives n = 0 and leaves the default in place.
        if (n > 0) base.assign(value, n);
    }
    while (!base.empty() && base.back() == L'/') base.pop_back();
    return base;
}

std::wstring GetChannelBaseAddress(const std::wstring& channel) {
    // The base comes without a trailing "/", so the path here has to begin with one.
    return GetUpdateServerBase() + L"/dravo/2011/addval/" + channel + L"/";
}

int GetConnectionCount() {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return kDefaultConnections;
    const int n = static_cast<int>(::GetPrivateProfileIntW(L"qor", L"connections", kDefaultConnections,
                                                           (folder + L"qorver.dat").c_str()));
    // connections=0 gives 1 and connections=40 gives 16.
    return n < 1 ? 1 : (n > kMaxConnections ? kMaxConnections : n);
}

uint64_t GetMaxFileBytes() {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return kMaxUnpackedSize;
    const int mib = static_cast<int>(
        ::GetPrivateProfileIntW(L"qor", L"maxfile", kMinFileLimitMiB, (folder + L"qorver.dat").c_str()));
    return FileLimitOfMiB(mib);
}

}  // namespace qor
