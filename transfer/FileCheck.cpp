#include "transfer/FileCheck.h"

#include <windows.h>

#include "platform/AsciiFold.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "transfer/Md5.h"

namespace qor {

bool ComputeFileCheck(const std::wstring& path, const wchar_t* name, std::wstring& check) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;

    Md5 md5;
    unsigned char block[4096];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), block, sizeof block, &read, nullptr)) return false;
        if (read == 0) break;
        md5.Update(block, read);
    }
    uint8_t digest[16];
    md5.Finish(digest);

    std::wstring text = Md5::ToHex(digest);
    if (name) text += name;
    for (wchar_t& c : text) c = AsciiLower(c);

    // The server computed the value over as many bytes of the ANSI text as the text has UTF-16
    // units; a name with double-byte characters therefore loses its tail. Kept for compatibility.
    std::string ansi = ToAnsi(text);
    size_t length = text.size() < ansi.size() ? text.size() : ansi.size();
    md5.Reset();
    md5.Update(ansi.data(), length);
    md5.Finish(digest);
    check = Md5::ToHex(digest);
    return true;
}

}  // namespace qor
