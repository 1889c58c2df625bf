/*
 * Reads a file on disk afresh for each question and compares it with the check value and, given a
 * signed manifest item, with its digest and size. CheckStagingCopy picks the plain or the signed
 * comparison and reduces the finer result to what decides whether the copy can be kept.
 */
#include "engine/StagingCopy.h"

#include "foundation/manifest/ChannelManifest.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "transfer/FileCheck.h"

namespace qor {

bool CopyHasCheck(const std::wstring& path, const std::wstring& expected) {
    std::wstring value;
    if (!ComputeFileCheck(path, NameOfPath(path).c_str(), value)) return false;
    // The check value is written in lower case; servers may send upper case.
    return AsciiFoldEqual(value, expected);
}

CopyContent ReadCopyContent(const std::wstring& path, const std::wstring& expected,
                            const ManifestItem& signedItem) {
    std::wstring value;
    ManifestItem found;
    if (!ComputeFileCheck(path, NameOfPath(path).c_str(), value, &found.sha256, &found.size))
        return CopyContent::kMissing;
    // The check value comes first, so kOtherDigest means a copy that matches the index but not the
    // manifest.
    if (!AsciiFoldEqual(value, expected)) return CopyContent::kOtherCheck;
    return found == signedItem ? CopyContent::kAsSigned : CopyContent::kOtherDigest;
}

StagingCopy CheckStagingCopy(const std::wstring& stagingPath, const std::wstring& expected,
                             const ManifestItem* signedContent) {
    if (signedContent) {
        switch (ReadCopyContent(stagingPath, expected, *signedContent)) {
            case CopyContent::kAsSigned:
                return StagingCopy::kCurrent;
            case CopyContent::kOtherDigest:
                return StagingCopy::kNotAsSigned;
            // kMissing and kOtherCheck both end here; only a copy that has the check value can be
            // kNotAsSigned.
            default:
                return StagingCopy::kMissingOrOther;
        }
    }
    return CopyHasCheck(stagingPath, expected) ? StagingCopy::kCurrent : StagingCopy::kMissingOrOther;
}

}  // namespace qor
