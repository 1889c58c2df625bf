// The entries of one leaf index that the update must fetch.
#pragma once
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

}  // namespace qor
