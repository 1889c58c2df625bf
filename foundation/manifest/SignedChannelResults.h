// Result codes of a signed channel: FACILITY_ITF codes in a block of their own, apart from the
// libcurl codes (0x80000001 to 0x80000063), HTTP statuses (0x80000064 up), Windows errors
// (0x8007xxxx) and E_FAIL. The engine returns them; the dialog tells them apart from network faults.
#pragma once

namespace qor {

constexpr int kManifestUnsignedResult =
    static_cast<int>(0x8004E501u);  // missing, malformed, or no key made it
constexpr int kManifestWrongChannelResult = static_cast<int>(0x8004E502u);  // signed for another channel
constexpr int kManifestExpiredResult = static_cast<int>(0x8004E503u);
constexpr int kManifestRollbackResult = static_cast<int>(0x8004E504u);  // older than one accepted before
constexpr int kSignedContentDiffersResult =
    static_cast<int>(0x8004E505u);  // an index or file is not as signed
constexpr int kReleaseKeySettingResult =
    static_cast<int>(0x8004E506u);  // pubkey= is not a list of keys, or threshold= cannot be met

// With timestamp= in qorver.dat: the channel's timestamp is missing, expired, too old, older than
// one accepted before, or names another manifest.
constexpr int kTimestampResult = static_cast<int>(0x8004E507u);

// True for the codes above: a channel refused by its signature, not by the network.
inline bool IsSignedChannelResult(int result) {
    return result >= kManifestUnsignedResult && result <= kTimestampResult;
}

}  // namespace qor
