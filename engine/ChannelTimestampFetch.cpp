#include "engine/ChannelTimestampFetch.h"

#include <windows.h>

#include "engine/ChannelTrust.h"
#include "engine/ConditionalFetch.h"
#include "engine/DownloadAttempts.h"
#include "engine/StopRequest.h"
#include "engine/UpdateServer.h"
#include "foundation/log/LogWriter.h"
#include "foundation/manifest/ChannelTimestamp.h"
#include "foundation/manifest/SequenceFile.h"
#include "platform/AsciiFold.h"
#include "platform/TextConvert.h"

namespace qor {
namespace {

constexpr size_t kMaxTimestampBytes = 4096;

int Refused(const std::wstring& channel, const std::wstring& why) {
    WriteUpdateLog(L"频道%s的时间戳不可接受（%s），签名验证失败，错误码：0x%08X", channel.c_str(),
                   why.c_str(), static_cast<unsigned>(kTimestampResult));
    return kTimestampResult;
}

// The reason of a refusal in the log's language.
std::wstring RefusalReason(const TimestampRefusal& refusal, const ChannelTimestamp& timestamp,
                           const TimestampExpectation& expect) {
    using Kind = TimestampRefusal::Kind;
    switch (refusal.kind) {
        case Kind::kMalformed:
            return L"格式有误";
        case Kind::kNotSigned:
            return L"不是由qorver.dat中的时间戳公钥签名";
        case Kind::kOtherChannel:
            return L"属于频道" + FromUtf8(timestamp.channel);
        case Kind::kOtherManifest:
            return L"对应另一份签名清单（序号" + std::to_wstring(timestamp.sequence) + L"）";
        case Kind::kExpired:
            return L"已于" + FromUtf8(FormatUtcTime(timestamp.expires)) + L"过期";
        case Kind::kTooOld:
            return L"签发于" + FromUtf8(FormatUtcTime(timestamp.issued)) + L"，超过允许的时长";
        case Kind::kOlderThanAccepted:
            return L"早于此前接受的时间戳（" + FromUtf8(FormatUtcTime(expect.lastIssued)) + L"）";
    }
    return L"格式有误";
}

}  // namespace

int FetchChannelTimestamp(const std::wstring& channel, const ReleaseKeys& keys,
                          const std::string& manifestBody, uint64_t sequence, TransferSession* session,
                          bool unconditional, bool* newerManifest) {
    *newerManifest = false;
    const std::wstring remote = GetChannelBaseAddress(channel) + TimestampFileName(channel);
    const std::wstring local = L"update\\" + TimestampFileName(channel);
    // The floor belongs to the timestamp key it was accepted under, as the sequence to its key set.
    const Sha256Digest keySet = KeySetFingerprint({keys.timestampKey}, 1);
    const std::wstring floorPath = TimestampFloorPath(channel);
    AcceptedSequence floor;
    const bool hasFloor =
        ReadAcceptedSequence(floorPath, &floor) && floor.hasKeySet && floor.keySet == keySet;
    std::string bytes;
    bool readable = false;
    const int r =
        FetchBytesIfChanged(local, remote, kMaxTimestampBytes, session, unconditional, &bytes, &readable);
    if (r == kStopRequestedResult) return r;
    if (r == 404 || r == 410) return Refused(channel, L"服务器上没有时间戳，" + std::to_wstring(r));
    if (r != 0) {
        WriteUpdateLog(L"下载频道时间戳%s失败，错误码：%d", remote.c_str(), r);
        return DownloadFailureCode(r);
    }
    if (!readable) return Refused(channel, L"无法读取或超过4KB");

    TimestampExpectation expect;
    expect.key = keys.timestampKey;
    expect.channel = ToUtf8(channel);
    expect.manifest = Sha256OfBytes(manifestBody);
    expect.sequence = sequence;
    expect.now = UtcNow();
    expect.maxAge = static_cast<int64_t>(keys.timestampAgeHours) * 3600;
    expect.hasLastIssued = hasFloor;
    expect.lastIssued = static_cast<int64_t>(floor.sequence);
    ChannelTimestamp timestamp;
    TimestampRefusal refusal;
    if (!CheckSignedTimestamp(bytes, expect, &timestamp, nullptr, &refusal)) {
        *newerManifest = timestamp.sequence > sequence && AsciiFoldEqual(timestamp.channel, expect.channel);
        return Refused(channel, RefusalReason(refusal, timestamp, expect));
    }
    AcceptedSequence accepted;
    accepted.sequence = static_cast<uint64_t>(timestamp.issued);
    accepted.hasKeySet = true;
    accepted.keySet = keySet;
    if ((!hasFloor || accepted.sequence > floor.sequence) && !StoreAcceptedSequence(floorPath, accepted))
        WriteUpdateLog(L"频道%s的时间戳无法保存：%s", channel.c_str(), floorPath.c_str());
    WriteUpdateLog(L"频道%s的时间戳验证成功，签发于%s，有效期至%s", channel.c_str(),
                   FromUtf8(FormatUtcTime(timestamp.issued)).c_str(),
                   FromUtf8(FormatUtcTime(timestamp.expires)).c_str());
    return 0;
}

}  // namespace qor
