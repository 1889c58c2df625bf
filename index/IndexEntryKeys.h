// The keys of one file's section in a leaf index: their names, and the one reading and the one
// writing of them, so the client and qorpub cannot drift apart.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZUIni {
class SectionHandle;
}

namespace qor {

// The names of an entry's keys: the client and qorpub use these, never literals of their own.
struct EntryKey {
    static constexpr const wchar_t* kFileName = L"FN";
    static constexpr const wchar_t* kServerName = L"SFN";
    static constexpr const wchar_t* kServerFolder = L"RP";
    static constexpr const wchar_t* kLocalFolder = L"LP";
    static constexpr const wchar_t* kCrc = L"C";
    static constexpr const wchar_t* kCompareMode = L"CV";
    static constexpr const wchar_t* kVersion = L"Ver";
    static constexpr const wchar_t* kFileSize = L"FS";
    static constexpr const wchar_t* kServerFileSize = L"SFS";
    static constexpr const wchar_t* kUpdateReason = L"UR";
    // A patch group's keys carry its number: PB0, PS0, PZ0, PB1, ...
    static constexpr const wchar_t* kPatchBase = L"PB";
    static constexpr const wchar_t* kPatchServerName = L"PS";
    static constexpr const wchar_t* kPatchSize = L"PZ";
};

// Patch groups read from one section; keys of further groups are ignored.
constexpr unsigned kMaxPatchBases = 3;

// One earlier version of an entry's file that the server has a patch against (PB<i>, PS<i>, PZ<i>).
struct PatchBase {
    std::wstring baseCheck;   // the check value of the earlier content
    std::wstring serverName;  // the patch's name on the server, beside the full file
    uint32_t size = 0;        // the patch's size in bytes
};

// The values as the section holds them: nothing joined, no separator changed, no name checked.
// A missing key reads as the default below.
struct IndexEntryKeys {
    std::wstring fileName;                    // FN, below the local folder
    std::wstring serverName;                  // SFN: the file's name on the server and its check value
    std::wstring serverFolder;                // RP, below the folder of the index
    std::optional<std::wstring> localFolder;  // LP, placeholder and all; none when the section has no LP
    uint32_t crc = 0;                         // C
    int32_t compareMode = 3;                  // CV
    std::wstring version;                     // Ver, "a.b.c.d"
    uint32_t fileSize = 0;                    // FS
    uint32_t serverFileSize = 0;              // SFS
    uint32_t updateReason = 0;                // UR
    std::vector<PatchBase> patches;           // the well-formed patch groups (ReadPatchBases)
};

// Every key of an entry's section; numbers are read as leniently as the document reads them.
IndexEntryKeys ReadIndexEntryKeys(const ZUIni::SectionHandle& section);

// The patch groups of an entry's section, in the order of their numbers. A group whose base or
// server name is not 32 hexadecimal digits, or whose size is not a plain decimal number from 1 to
// the unpacking limit, is left out.
std::vector<PatchBase> ReadPatchBases(const ZUIni::SectionHandle& section);

// The section's key lines, CR LF ended, in the order FN, SFN, RP, LP, C, CV, Ver, FS, SFS, UR and
// the patch groups numbered from 0. LP is written when it is given, Ver when it is not empty, UR
// when it is not 0: left out, each reads back as it was.
std::wstring FormatIndexEntryKeys(const IndexEntryKeys& keys);

}  // namespace qor
