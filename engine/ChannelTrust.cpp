#include "engine/ChannelTrust.h"

#include <windows.h>

#include "engine/ChannelTimestampFetch.h"
#include "engine/ConditionalFetch.h"
#include "engine/DownloadAttempts.h"
#include "engine/ProgramSettings.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/SequenceFile.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"

namespace qor {
namespace {

// A manifest lists two lines per file at most; a larger answer is not one, and is refused while it
// arrives.
constexpr size_t kMaxManifestBytes = 64u * 1024 * 1024;

int VerdictResult(ManifestVerdict verdict) {
    switch (verdict) {
        case ManifestVerdict::kAccepted:
            return 0;
        case ManifestVerdict::kUnsigned:
            return kManifestUnsignedResult;
        case ManifestVerdict::kWrongChannel:
            return kManifestWrongChannelResult;
        case ManifestVerdict::kExpired:
            return kManifestExpiredResult;
        case ManifestVerdict::kRollback:
            return kManifestRollbackResult;
    }
    // A value outside the enumerators ends here and counts as unsigned, so it can never be
    // returned as 0.
    return kManifestUnsignedResult;
}

// Why a manifest was refused, in the log's words, naming the key its signature line gives. The
// manifest library's own reasons are the release tool's, in its language.
std::wstring RefusalReason(ManifestVerdict verdict, const std::string& bytes,
                           const ManifestExpectation& expect) {
    SignedManifest parsed;
    if (!ParseSignedManifest(bytes, &parsed, nullptr)) return L"清单格式有误";
    const std::wstring signer = L"，签名公钥" + FromUtf8(PublicKeyText(parsed.signer));
    const ChannelManifest& m = parsed.manifest;
    switch (verdict) {
        case ManifestVerdict::kWrongChannel:
            return L"清单是为频道" + FromUtf8(m.channel) + L"签署的" + signer;
        case ManifestVerdict::kExpired:
            return L"清单已于" + FromUtf8(FormatUtcTime(m.expires)) + L"过期" + signer;
        case ManifestVerdict::kRollback:
            return L"清单序号" + std::to_wstring(m.sequence) + L"低于此前接受的序号" +
                   std::to_wstring(expect.lastSequence) + signer;
        case ManifestVerdict::kUnsigned:
            if (expect.threshold > 1) {
                // How many distinct configured keys did sign, against how many must.
                SignedManifest checked;
                CheckSignedManifest(bytes, expect, &checked, nullptr);
                return L"只有" + std::to_wstring(checked.signers.size()) + L"个已配置的公钥签名，需要" +
                       std::to_wstring(expect.threshold) + L"个" + signer;
            }
            break;
        case ManifestVerdict::kAccepted:
            break;
    }
    return L"签名不能用已配置的任何公钥验证" + signer;
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// timestamp= and timestampage=; a value that is set but not valid is no weaker check.
bool ReadTimestampSetting(const std::wstring& file, ReleaseKeys* keys) {
    wchar_t value[128] = {};
    DWORD n = ::GetPrivateProfileStringW(L"qor", L"timestamp", L"", value, 128, file.c_str());
    std::string text = ToUtf8(std::wstring(value, n));
    keys->hasTimestampKey = false;
    keys->timestampAgeHours = kDefaultTimestampAgeHours;
    if (Blank(text)) return true;
    if (!ParsePublicKeyText(text, &keys->timestampKey)) return false;
    keys->hasTimestampKey = true;
    n = ::GetPrivateProfileStringW(L"qor", L"timestampage", L"", value, 32, file.c_str());
    text = ToUtf8(std::wstring(value, n));
    if (Blank(text)) return true;
    uint64_t hours = 0;
    if (!ParseManifestNumber(text, &hours) || hours < 1 || hours > 8760) return false;
    keys->timestampAgeHours = static_cast<unsigned>(hours);
    return true;
}

}  // namespace

ReleaseKeySetting ReadReleaseKeys(ReleaseKeys* keys) {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return ReleaseKeySetting::kNone;
    const std::wstring file = folder + L"qorver.dat";
    wchar_t value[4096] = {};
    DWORD n = ::GetPrivateProfileStringW(L"qor", L"pubkey", L"", value, 4096, file.c_str());
    std::string text = ToUtf8(std::wstring(value, n));
    // Present but empty is a setting that went wrong, not one that switches signing off.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return HasProgramSetting(L"pubkey") ? ReleaseKeySetting::kInvalid : ReleaseKeySetting::kNone;
    // A value cut at the buffer's end is not taken as a shorter list.
    if (n >= 4095 || !ParsePublicKeyList(text, &keys->keys)) return ReleaseKeySetting::kInvalid;
    if (!ReadTimestampSetting(file, keys)) return ReleaseKeySetting::kInvalidTimestamp;
    keys->keySets = ::GetPrivateProfileIntW(L"qor", L"keysets", 0, file.c_str()) == 1;
    n = ::GetPrivateProfileStringW(L"qor", L"threshold", L"", value, 32, file.c_str());
    text = ToUtf8(std::wstring(value, n));
    keys->threshold = 1;
    if (text.find_first_not_of(" \t") == std::string::npos) return ReleaseKeySetting::kKeys;
    // A threshold no set of these keys can meet, or one that is not a number, is no weaker check.
    uint64_t threshold = 0;
    const size_t distinct = DistinctKeys(keys->keys).size();
    if (!ParseManifestNumber(text, &threshold) || threshold < 1 || threshold > distinct)
        return ReleaseKeySetting::kInvalidThreshold;
    keys->threshold = static_cast<unsigned>(threshold);
    return ReleaseKeySetting::kKeys;
}

// Replaces the whole earlier manifest; nothing sets signed_ back to false.
void ChannelTrust::Accept(const ChannelManifest& manifest) {
    manifest_ = manifest;
    signed_ = true;
}

// The result points into manifest_, so it must not be kept past the next Accept or the life of
// this object.
const ManifestItem* ChannelTrust::Index(const std::wstring& path) const {
    auto it = manifest_.indexes.find(ToUtf8(path));
    return it == manifest_.indexes.end() ? nullptr : &it->second;
}

// Searches a list separate from Index's, under the same pointer rule: a path listed only as an
// index is not found here.
const ManifestItem* ChannelTrust::File(const std::wstring& path) const {
    auto it = manifest_.files.find(ToUtf8(path));
    return it == manifest_.files.end() ? nullptr : &it->second;
}

int FetchChannelManifest(const std::wstring& channel, const ReleaseKeys& keys, ChannelTrust* trust,
                         TransferSession* session, bool unconditional) {
    const std::wstring remote = GetChannelBaseAddress(channel) + ManifestFileName(channel);
    const std::wstring local = L"update\\" + ManifestFileName(channel);
    // What was accepted under another key set binds no more: a floor set by a key since dropped
    // would otherwise refuse every later release. A file from before key sets were recorded binds.
    const std::wstring sequencePath = SequenceFilePath(channel);
    const Sha256Digest keySet = KeySetFingerprint(keys.keys, keys.threshold);
    AcceptedSequence stored;
    bool hasFloor = ReadAcceptedSequence(sequencePath, &stored);
    if (hasFloor && stored.hasKeySet && stored.keySet != keySet) {
        hasFloor = false;
        ::DeleteFileW(local.c_str());
        ::DeleteFileW(ValidatorsPath(local).c_str());
        WriteUpdateLog(L"频道%s的发布公钥或签名门限已更改，此前接受的序号%I64u不再适用", channel.c_str(),
                       static_cast<unsigned long long>(stored.sequence));
    }
    WriteUpdateLog(L"下载频道签名清单:%s", remote.c_str());
    // Asked for with the validators of the copy kept from the last run; whether it comes again or
    // the server confirms the kept one, what is read here is checked in full below.
    std::string bytes;
    bool readable = false;
    const int r =
        FetchBytesIfChanged(local, remote, kMaxManifestBytes, session, unconditional, &bytes, &readable);
    if (r == kStopRequestedResult) return r;
    if (r == 404 || r == 410) {
        WriteUpdateLog(L"频道%s没有签名清单（%d），签名验证失败，错误码：0x%08X", channel.c_str(), r,
                       static_cast<unsigned>(kManifestUnsignedResult));
        return kManifestUnsignedResult;
    }
    if (r != 0) {
        WriteUpdateLog(L"下载频道签名清单%s失败，错误码：%d", remote.c_str(), r);
        return DownloadFailureCode(r);
    }

    if (!readable) {
        WriteUpdateLog(L"频道%s的签名清单无法读取或超过64MB，签名验证失败，错误码：0x%08X", channel.c_str(),
                       static_cast<unsigned>(kManifestUnsignedResult));
        return kManifestUnsignedResult;
    }
    ManifestExpectation expect;
    expect.keys = keys.keys;
    expect.threshold = keys.threshold;
    expect.channel = ToUtf8(channel);
    expect.now = UtcNow();
    expect.hasLastSequence = hasFloor;
    expect.lastSequence = stored.sequence;
    SignedManifest manifest;
    const ManifestVerdict verdict = CheckSignedManifest(bytes, expect, &manifest, nullptr);
    if (verdict != ManifestVerdict::kAccepted) {
        const int code = VerdictResult(verdict);
        WriteUpdateLog(L"频道%s的签名清单不可接受（%s），签名验证失败，错误码：0x%08X", channel.c_str(),
                       RefusalReason(verdict, bytes, expect).c_str(), static_cast<unsigned>(code));
        return code;
    }
    const uint64_t sequence = manifest.manifest.sequence;
    if (keys.hasTimestampKey) {
        bool newer = false;
        const int t =
            FetchChannelTimestamp(channel, keys, manifest.body, sequence, session, unconditional, &newer);
        // Published between the two requests: the manifest once more, without conditions.
        if (t != 0 && newer && !unconditional) {
            WriteUpdateLog(L"频道%s的时间戳指向更新的签名清单，重新获取签名清单", channel.c_str());
            return FetchChannelManifest(channel, keys, trust, session, true);
        }
        if (t != 0) return t;
    }
    if (!hasFloor || !stored.hasKeySet || sequence > stored.sequence) {
        AcceptedSequence accepted;
        accepted.sequence = sequence;
        accepted.hasKeySet = true;
        accepted.keySet = keySet;
        if (!StoreAcceptedSequence(sequencePath, accepted))
            WriteUpdateLog(L"频道%s的签名清单序号无法保存：%s", channel.c_str(), sequencePath.c_str());
    }
    WriteUpdateLog(L"频道%s的签名清单验证成功，序号%I64u，有效期至%s，%u个发布公钥签名", channel.c_str(),
                   static_cast<unsigned long long>(sequence),
                   FromUtf8(FormatUtcTime(manifest.manifest.expires)).c_str(),
                   static_cast<unsigned>(manifest.signers.size()));
    trust->Accept(manifest.manifest);
    return 0;
}

}  // namespace qor
