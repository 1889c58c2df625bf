#include "engine/KeySetRotation.h"

#include <windows.h>

#include "engine/ChannelTrust.h"
#include "engine/ConditionalFetch.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/KeySetDocument.h"
#include "foundation/manifest/SequenceFile.h"
#include "platform/TextConvert.h"
#include "platform/WholeFile.h"

namespace qor {
namespace {

constexpr size_t kMaxKeySetBytes = 16384;
// A client this many rotations behind takes the rest on its next run.
constexpr int kMaxRotationsPerRun = 32;

const wchar_t kStoredPath[] = L"update\\keyset.sig";     // the last document taken, as served
const wchar_t kStoredVersion[] = L"update\\keyset.seq";  // its version and the root it grew from
const wchar_t kFetchedPath[] = L"update\\keyset-next.sig";

}  // namespace

void TakeKeySetRotations(ReleaseKeys* keys, TransferSession* session) {
    KeySet current;
    current.keys = keys->keys;
    current.threshold = keys->threshold;
    const Sha256Digest root = KeySetFingerprint(keys->keys, keys->threshold);
    AcceptedSequence stored;
    std::string bytes;
    KeySet kept;
    if (ReadAcceptedSequence(kStoredVersion, &stored) && stored.hasKeySet && stored.keySet == root &&
        ReadWholeFile(kStoredPath, kMaxKeySetBytes, &bytes) &&
        ParseSignedKeySet(bytes, &kept, nullptr, nullptr) && kept.version == stored.sequence)
        current = kept;

    const std::wstring base = GetUpdateServerBase() + L"/dravo/2011/addval/";
    for (int i = 0; i < kMaxRotationsPerRun; ++i) {
        const std::wstring remote = base + KeySetFileName(current.version + 1);
        ::DeleteFileW(kFetchedPath);
        ::DeleteFileW(ValidatorsPath(kFetchedPath).c_str());
        bool readable = false;
        const int r = FetchIfChanged(kFetchedPath, ToUtf8(remote), kMaxKeySetBytes, nullptr, session,
                                     [&](const std::wstring& copy) {
                                         readable = ReadWholeFile(copy, kMaxKeySetBytes, &bytes);
                                         return true;
                                     });
        ::DeleteFileW(kFetchedPath);
        ::DeleteFileW(ValidatorsPath(kFetchedPath).c_str());
        if (r == kStopRequestedResult || r == 404 || r == 410) break;
        if (r != 0) {
            WriteUpdateLog(L"下载发布公钥集%s失败，错误码：%d，仍使用版本%I64u", remote.c_str(), r,
                           static_cast<unsigned long long>(current.version));
            break;
        }
        KeySet next;
        std::string why;
        if (!readable || !CheckKeySetRotation(bytes, current, &next, &why)) {
            WriteUpdateLog(L"发布公钥集%s不可接受（%s），仍使用版本%I64u", remote.c_str(),
                           readable ? FromUtf8(why).c_str() : L"无法读取或超过16KB",
                           static_cast<unsigned long long>(current.version));
            break;
        }
        AcceptedSequence version;
        version.sequence = next.version;
        version.hasKeySet = true;
        version.keySet = root;
        if (!WriteFileReplacing(kStoredPath, bytes) || !StoreAcceptedSequence(kStoredVersion, version)) {
            WriteUpdateLog(L"发布公钥集版本%I64u无法保存", static_cast<unsigned long long>(next.version));
            break;
        }
        WriteUpdateLog(L"已接受发布公钥集版本%I64u（%u个公钥，门限%u）",
                       static_cast<unsigned long long>(next.version), static_cast<unsigned>(next.keys.size()),
                       next.threshold);
        current = next;
    }
    keys->keys = current.keys;
    keys->threshold = current.threshold;
}

}  // namespace qor
