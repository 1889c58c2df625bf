#include "engine/KeySetRotation.h"

#include <windows.h>

#include <cstdint>

#include "engine/ChannelTrust.h"
#include "engine/ConditionalFetch.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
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
// The server's newest key set as last fetched, with its validators: only ever the version to walk to.
const wchar_t kNewestPath[] = L"update\\keyset-newest.sig";

void RemoveCopy(const wchar_t* path) {
    ::DeleteFileW(path);
    ::DeleteFileW(ValidatorsPath(path).c_str());
}

// The set this program folder took before, while it grew from `root`; otherwise the root.
KeySet StartingSet(const ReleaseKeys& keys, const Sha256Digest& root) {
    KeySet current;
    current.keys = keys.keys;
    current.threshold = keys.threshold;
    AcceptedSequence stored;
    std::string bytes;
    KeySet kept;
    if (ReadAcceptedSequence(kStoredVersion, &stored) && stored.hasKeySet && stored.keySet == root &&
        ReadWholeFile(kStoredPath, kMaxKeySetBytes, &bytes) &&
        ParseSignedKeySet(bytes, &kept, nullptr, nullptr) && kept.version == stored.sequence)
        current = kept;
    return current;
}

// Why a document was refused, in the log's words.
std::wstring RefusalReason(const KeySetRefusal& refusal, const KeySet& previous) {
    switch (refusal.kind) {
        case KeySetRefusal::Kind::kMalformed:
            break;
        case KeySetRefusal::Kind::kWrongVersion:
            return L"其版本为" + std::to_wstring(refusal.version) + L"，请求的是版本" +
                   std::to_wstring(previous.version + 1);
        case KeySetRefusal::Kind::kTooFewOfPrevious:
            return L"只有" + std::to_wstring(refusal.signers) + L"个版本" +
                   std::to_wstring(previous.version) + L"的公钥签名，需要" + std::to_wstring(refusal.needed) +
                   L"个";
        case KeySetRefusal::Kind::kTooFewOfItsOwn:
            return L"只有" + std::to_wstring(refusal.signers) + L"个其自身的公钥签名，需要" +
                   std::to_wstring(refusal.needed) + L"个";
    }
    return L"格式有误";
}

enum class Newest { kVersion, kMissing, kFailed };

// Asks for the newest key set with the kept copy's validators: the version it names, kMissing when
// the server has none (a tree published before it was written), kFailed when it cannot be had.
Newest FetchNewestVersion(const std::wstring& base, const KeySet& current, TransferSession* session,
                          uint64_t* version) {
    const std::wstring remote = base + NewestKeySetFileName();
    std::string bytes;
    bool readable = false;
    const int r =
        FetchBytesIfChanged(kNewestPath, remote, kMaxKeySetBytes, session, false, &bytes, &readable, true);
    if (r == kStopRequestedResult) return Newest::kFailed;
    if (r == 404 || r == 410) return Newest::kMissing;
    if (r != 0) {
        WriteUpdateLog(L"下载发布公钥集%s失败，错误码：%d，仍使用版本%I64u", remote.c_str(), r,
                       static_cast<unsigned long long>(current.version));
        return Newest::kFailed;
    }
    KeySet newest;
    if (!readable || !ParseSignedKeySet(bytes, &newest, nullptr, nullptr)) {
        // Not a copy to ask about next time.
        RemoveCopy(kNewestPath);
        WriteUpdateLog(L"发布公钥集%s不可接受（%s），仍使用版本%I64u", remote.c_str(),
                       L"无法读取、超过16KB或格式有误", static_cast<unsigned long long>(current.version));
        return Newest::kFailed;
    }
    *version = newest.version;
    return Newest::kVersion;
}

// Takes versions current + 1 up to `last` in order, each checked against the one before; stops at
// the first that is missing or refused.
void WalkRotations(const std::wstring& base, uint64_t last, const Sha256Digest& root,
                   TransferSession* session, KeySet* current) {
    for (int i = 0; i < kMaxRotationsPerRun && current->version < last; ++i) {
        const std::wstring remote = base + KeySetFileName(current->version + 1);
        RemoveCopy(kFetchedPath);
        std::string bytes;
        bool readable = false;
        const int r = FetchBytesIfChanged(kFetchedPath, remote, kMaxKeySetBytes, session, true, &bytes,
                                          &readable, true);
        RemoveCopy(kFetchedPath);
        if (r == kStopRequestedResult) break;
        if (r == 404 || r == 410) {
            // Without a newest key set the next version's absence is the end of the chain.
            if (last != UINT64_MAX)
                WriteUpdateLog(L"服务器上没有发布公钥集%s（%d），仍使用版本%I64u", remote.c_str(), r,
                               static_cast<unsigned long long>(current->version));
            break;
        }
        if (r != 0) {
            WriteUpdateLog(L"下载发布公钥集%s失败，错误码：%d，仍使用版本%I64u", remote.c_str(), r,
                           static_cast<unsigned long long>(current->version));
            break;
        }
        KeySet next;
        KeySetRefusal refusal;
        if (!readable || !CheckKeySetRotation(bytes, *current, &next, nullptr, &refusal)) {
            WriteUpdateLog(L"发布公钥集%s不可接受（%s），仍使用版本%I64u", remote.c_str(),
                           readable ? RefusalReason(refusal, *current).c_str() : L"无法读取或超过16KB",
                           static_cast<unsigned long long>(current->version));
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
        *current = next;
    }
}

}  // namespace

void TakeKeySetRotations(ReleaseKeys* keys, TransferSession* session, KeySetReached* run) {
    const Sha256Digest root = KeySetFingerprint(keys->keys, keys->threshold);
    KeySetReached reached;
    if (run && run->walked && run->root == root) {
        reached = *run;
    } else {
        reached.walked = true;
        reached.root = root;
        reached.set = StartingSet(*keys, root);
        const std::wstring base = GetUpdateServerBase() + L"/dravo/2011/addval/";
        uint64_t newest = 0;
        switch (FetchNewestVersion(base, reached.set, session, &newest)) {
            case Newest::kVersion:
                WalkRotations(base, newest, root, session, &reached.set);
                break;
            case Newest::kMissing:
                WalkRotations(base, UINT64_MAX, root, session, &reached.set);
                break;
            case Newest::kFailed:
                break;
        }
        if (run) *run = reached;
    }
    keys->keys = reached.set.keys;
    keys->threshold = reached.set.threshold;
}

}  // namespace qor
