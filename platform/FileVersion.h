// The file version of a version resource, and its "a.b.c.d" text as indexes carry it.
#pragma once
#include <cstdint>
#include <string>

namespace qor {

struct FileVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

// "a.b.c.d" into two words; fewer dots restart at the beginning ("1.2" reads as 1.2.1.2).
FileVersion ParseVersionText(const std::wstring& text);
// The four fields as "a.b.c.d", in decimal.
std::wstring FormatVersion(const FileVersion& version);

// The file version of a file's version resource; false when it has none or it cannot be read.
bool ReadFileVersion(const std::wstring& path, FileVersion* version);

}  // namespace qor
