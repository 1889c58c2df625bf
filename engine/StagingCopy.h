// Whether a copy on disk already is the one an index names: its check value and, in a signed
// channel, the manifest's SHA-256 and size. Entries' staging copies and index texts are both
// read this way, so a copy kept from an earlier run is taken without a transfer.
#pragma once
#include <string>

namespace qor {

struct ManifestItem;

// The copy has the check value `expected` (any case of the hexadecimal letters).
bool CopyHasCheck(const std::wstring& path, const std::wstring& expected);

enum class CopyContent { kMissing, kOtherCheck, kOtherDigest, kAsSigned };

// The check value and, in the same read, the signed digest and size.
CopyContent ReadCopyContent(const std::wstring& path, const std::wstring& expected,
                            const ManifestItem& signedItem);

// Whether an entry's staging copy from an earlier run can be taken as it is: it has the check
// value `expected` and, with `signedContent`, the signed digest and size.
enum class StagingCopy { kMissingOrOther, kCurrent, kNotAsSigned };
StagingCopy CheckStagingCopy(const std::wstring& stagingPath, const std::wstring& expected,
                             const ManifestItem* signedContent);

}  // namespace qor
