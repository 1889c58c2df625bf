#include "engine/ChannelTrust.h"

#include <windows.h>

#include "engine/ConditionalFetch.h"
#include "engine/DownloadAttempts.h"
#include "engine/ProgramSettings.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/SequenceFile.h"
#include "platform/ModulePath.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"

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
        case ManifestVerdict::kAccepted:
            break;
    }
    return L"签名不能用已配置的任何公钥验证" + signer;
}

}  // namespace

ReleaseKeySetting ReadReleaseKeys(std::vector<PublicKey>* keys) {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return ReleaseKeySetting::kNone;
    wchar_t value[4096] = {};
    const DWORD n =
        ::GetPrivateProfileStringW(L"qor", L"pubkey", L"", value, 4096, (folder + L"qorver.dat").c_str());
    std::string text = ToUtf8(std::wstring(value, n));
    // Present but empty is a setting that went wrong, not one that switches signing off.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return HasProgramSetting(L"pubkey") ? ReleaseKeySetting::kInvalid : ReleaseKeySetting::kNone;
    // A value cut at the buffer's end is not taken as a shorter list.
    if (n >= 4095 || !ParsePublicKeyList(text, keys)) return ReleaseKeySetting::kInvalid;
    return ReleaseKeySetting::kKeys;
}

void ChannelTrust::Accept(const ChannelManifest& manifest) {
    manifest_ = manifest;
    signed_ = true;
}

const ManifestItem* ChannelTrust::Index(const std::wstring& path) const {
    auto it = manifest_.indexes.find(ToUtf8(path));
    return it == manifest_.indexes.end() ? nullptr : &it->second;
}

const ManifestItem* ChannelTrust::File(const std::wstring& path) const {
    auto it = manifest_.files.find(ToUtf8(path));
    return it == manifest_.files.end() ? nullptr : &it->second;
}

int FetchChannelManifest(const std::wstring& channel, const std::vector<PublicKey>& keys, ChannelTrust* trust,
                         TransferSession* session) {
    const std::wstring remote = GetChannelBaseAddress(channel) + ManifestFileName(channel);
    const std::wstring local = L"update\\" + ManifestFileName(channel);
    WriteUpdateLog(L"下载频道签名清单:%s", remote.c_str());
    // Asked for with the validators of the copy kept from the last run; whether it comes again or
    // the server confirms the kept one, what is read here is checked in full below.
    std::string bytes;
    bool readable = false;
    const int r = FetchIfChanged(local, ToUtf8(remote), kMaxManifestBytes, nullptr, session,
                                 [&](const std::wstring& copy) {
                                     readable = ReadWholeFile(copy, kMaxManifestBytes, &bytes);
                                     // A fresh copy is taken whatever it is: one that cannot be read is
                                     // refused below.
                                     return readable || copy != local;
                                 });
    if (r == kStopRequestedResult) return r;
    if (r == 404 || r == 410) {
        ::DeleteFileW(local.c_str());
        ::DeleteFileW(ValidatorsPath(local).c_str());
        WriteUpdateLog(L"频道%s没有签名清单（%d），签名验证失败，错误码：0x%08X", channel.c_str(), r,
                       static_cast<unsigned>(kManifestUnsignedResult));
        return kManifestUnsignedResult;
    }
    if (r != 0) {
        WriteUpdateLog(L"下载频道签名清单%s失败，错误码：%d", remote.c_str(), r);
        return DownloadFailureCode(r);
    }

    if (!readable) {
        // What cannot be read is no copy to ask about next time.
        ::DeleteFileW(local.c_str());
        ::DeleteFileW(ValidatorsPath(local).c_str());
        WriteUpdateLog(L"频道%s的签名清单无法读取或超过64MB，签名验证失败，错误码：0x%08X", channel.c_str(),
                       static_cast<unsigned>(kManifestUnsignedResult));
        return kManifestUnsignedResult;
    }
    ManifestExpectation expect;
    expect.keys = keys;
    expect.channel = ToUtf8(channel);
    expect.now = UtcNow();
    const std::wstring sequencePath = SequenceFilePath(channel);
    expect.hasLastSequence = ReadAcceptedSequence(sequencePath, &expect.lastSequence);
    SignedManifest manifest;
    const ManifestVerdict verdict = CheckSignedManifest(bytes, expect, &manifest, nullptr);
    if (verdict != ManifestVerdict::kAccepted) {
        const int code = VerdictResult(verdict);
        WriteUpdateLog(L"频道%s的签名清单不可接受（%s），签名验证失败，错误码：0x%08X", channel.c_str(),
                       RefusalReason(verdict, bytes, expect).c_str(), static_cast<unsigned>(code));
        return code;
    }
    if ((!expect.hasLastSequence || manifest.manifest.sequence > expect.lastSequence) &&
        !StoreAcceptedSequence(sequencePath, manifest.manifest.sequence))
        WriteUpdateLog(L"频道%s的签名清单序号无法保存：%s", channel.c_str(), sequencePath.c_str());
    WriteUpdateLog(L"频道%s的签名清单验证成功，序号%I64u，有效期至%s", channel.c_str(),
                   static_cast<unsigned long long>(manifest.manifest.sequence),
                   FromUtf8(FormatUtcTime(manifest.manifest.expires)).c_str());
    trust->Accept(manifest.manifest);
    return 0;
}

}  // namespace qor
