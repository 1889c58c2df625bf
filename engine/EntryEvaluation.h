// Evaluation of leaf index entries against the local files: which files must be fetched.
#pragma once
#include <cstdint>
#include <string>

#include "engine/IndexEntry.h"

namespace ZUIni {
class Document;
}

namespace qor {

// Builds the entries of one leaf index (every section but "COMMENT", in the document's order) and
// appends those whose local file needs updating. Entries with names that could leave the program
// folder or name a device are skipped and logged; the result is how many were.
unsigned EvaluateIndexEntries(ZUIni::Document& index, const std::wstring& subPath, IndexEntryList& list);

// Missing file, or a folder or link in its place that could be removed: yes. Otherwise by the
// entry's compare mode. Always finishes the entry's module-log line.
bool NeedsUpdate(const IndexEntry& entry);

// A symbolic link or junction (or a reparse point whose tag the system does not give): removed as a
// link where a file belongs, never read or emptied through. Other reparse points are ordinary files.
bool IsLinkReparsePoint(unsigned long attributes, unsigned long tag);
// Tests stand in for what the file system reports about an entry's path: its attributes (as
// GetFileAttributes gives them) and reparse tag. Null: the system's.
using ReparseReader = void (*)(const std::wstring& path, unsigned long* attributes, unsigned long* tag);
void SetReparseReaderForTesting(ReparseReader reader);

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

// CRC-32 (zlib's) of a file read in 4,096-byte blocks. Not openable: true with CRC 0 (a file held
// open without read sharing counts as changed). A failed read: false.
bool ComputeFileCrc32(const std::wstring& path, uint32_t* crc);

// Deletes everything inside a folder, recursively; the folder itself stays.
bool EmptyFolder(const std::wstring& folder);

// The local folder an LP value names: "%P%x%" gives x; "%X%x%" (any other second character)
// gives false (the section is skipped); anything else is used as it is.
bool ResolveLocalFolder(const std::wstring& lp, std::wstring* folder);

}  // namespace qor
