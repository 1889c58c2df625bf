#include "platform/FileVersion.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

namespace qor {

FileVersion ParseVersionText(const std::wstring& text) {
    size_t pos[4] = {0, 0, 0, 0};
    for (int i = 1; i < 4; ++i) {
        size_t prev = pos[i - 1];
        size_t dot = prev < text.size() ? text.find(L'.', prev) : std::wstring::npos;
        pos[i] = dot == std::wstring::npos ? 0 : dot + 1;
    }
    uint32_t field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = static_cast<uint32_t>(::StrToIntW(text.c_str() + pos[i])) & 0xFFFFu;
    FileVersion v;
    v.ms = (field[0] << 16) | field[1];
    v.ls = (field[2] << 16) | field[3];
    return v;
}

std::wstring FormatVersion(const FileVersion& version) {
    return std::to_wstring(version.ms >> 16) + L'.' + std::to_wstring(version.ms & 0xFFFFu) + L'.' +
           std::to_wstring(version.ls >> 16) + L'.' + std::to_wstring(version.ls & 0xFFFFu);
}

bool ReadFileVersion(const std::wstring& path, FileVersion* version) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    version->ms = info->dwFileVersionMS;
    version->ls = info->dwFileVersionLS;
    return true;
}

}  // namespace qor
