// Signed channels through qorupd.exe with the stand-in host and nginx. One table of attacks on a
// signed channel: each is refused with its own code, nothing is put in place and nothing outside
// "update" changes. Then the positive paths: a signed channel applies, a second key signs, and a
// channel without a configured key behaves as before (its manifest is never asked for).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ChannelTimestamp.h"
#include "foundation/manifest/SequenceFile.h"
#include "foundation/manifest/SignedChannelResults.h"
#include "tests/faults/FaultSupport.h"
#include "tests/run/Md5Collision.h"
#include "tests/run/WholeRun.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tools/qorpub/ChannelSigning.h"
#include "tools/qorpub/ChannelTimestamping.h"
#include "tools/qorpub/KeySetSigning.h"
#include "transfer/PathFolders.h"

namespace qortest {

namespace {

std::string Narrow(const std::wstring& text) { return qor::ToUtf8(text); }
std::wstring Signer(const qor::SecretKey& key) { return qor::FromUtf8(qor::PublicKeyText(key.Public())); }

const wchar_t kChannel[] = L"sc";

// The channel as the release engineer publishes it, and the older files beside the program.
const std::map<std::wstring, std::string> kNewFiles = {
    {L"sc.dll", "sc module, new"}, {L"block.bin", kCollisionA}, {L"rules\\base.rules", "allow 127.0.0.1\n"}};
const std::map<std::wstring, std::string> kOldFiles = {
    {L"sc.dll", "sc module, old"}, {L"block.bin", "old block"}, {L"rules\\base.rules", "allow nothing\n"}};

std::wstring ChannelFolder(const ServerFolder& server, const std::wstring& channel = kChannel) {
    return server.Path() + L"\\dravo\\2011\\addval\\" + channel + L"\\";
}

// The server path of a published file's stream, found in the channel's manifest by its size.
std::string StreamOf(const qor::ChannelManifest& m, size_t size) {
    for (const auto& f : m.files)
        if (f.second.size == size) return f.first;
    return std::string();
}

std::wstring Local(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return qor::FromUtf8(path);
}

struct Keys {
    qor::SecretKey release, second, foreign, timestamp;
    qor::SecretKey rotated[3];  // the release keys of key sets 1 to 3
    Keys() {
        qor::GenerateKeyPair(&release);
        qor::GenerateKeyPair(&second);
        qor::GenerateKeyPair(&foreign);
        qor::GenerateKeyPair(&timestamp);
        for (auto& key : rotated) qor::GenerateKeyPair(&key);
    }
};

// A channel's tree on the server, signed; `source` is what it holds.
class SignedServer {
public:
    SignedServer(const ServerFolder& server, const Keys& keys) : server_(server), keys_(keys) {}

    bool Publish(const std::map<std::wstring, std::string>& files, const std::wstring& channel = kChannel) {
        ScratchFolder source;
        for (const auto& f : files) {
            qor::CreatePathFolders(source / f.first);
            if (!WriteFileBytes(source / f.first, f.second)) return false;
        }
        qor::PublishOptions options;
        options.sourceFolder = source.Path().substr(0, source.Path().size() - 1);
        options.channel = channel;
        options.outputRoot = server_.Path();
        options.splitFolders = true;
        return qor::PublishChannel(options).ok;
    }
    bool Sign(const qor::SecretKey& key, const std::wstring& channel = kChannel, uint64_t sequence = 0,
              bool severalSignatures = false) {
        qor::SignOptions options;
        options.outputRoot = server_.Path();
        options.channel = channel;
        options.hasSequence = sequence != 0;
        options.sequence = sequence;
        options.severalSignatures = severalSignatures;
        return qor::SignChannel(options, key).ok;
    }
    // In format 2, by each key in turn, as release engineers on separate machines sign.
    bool SignBy(const std::vector<const qor::SecretKey*>& keys, uint64_t sequence = 0) {
        if (!Sign(*keys[0], kChannel, sequence, true)) return false;
        for (size_t i = 1; i < keys.size(); ++i)
            if (!qor::AddSignature(server_.Path(), kChannel, *keys[i]).ok) return false;
        return true;
    }
    // One more line by `key`, whether or not it signed already (qorpub refuses that).
    bool AppendSignature(const qor::SecretKey& key) {
        const std::string bytes = ReadFileBytes(ManifestPath());
        qor::SignedManifest parsed;
        std::string added;
        return qor::ParseSignedManifest(bytes, &parsed, nullptr) &&
               qor::AddManifestSignature(bytes, parsed, key, &added) && WriteFileBytes(ManifestPath(), added);
    }
    std::wstring ManifestPath(const std::wstring& channel = kChannel) const {
        return ChannelFolder(server_, channel) + qor::ManifestFileName(channel);
    }
    qor::ChannelManifest Manifest() const {
        qor::SignedManifest m;
        qor::ParseSignedManifest(ReadFileBytes(ManifestPath()), &m, nullptr);
        return m.manifest;
    }
    // The manifest as it is, re-signed after `change`.
    bool Resign(const std::function<void(qor::ChannelManifest&)>& change, const qor::SecretKey& key) {
        qor::ChannelManifest m = Manifest();
        change(m);
        std::string bytes;
        return qor::WriteSignedManifest(m, key, &bytes) && WriteFileBytes(ManifestPath(), bytes);
    }
    std::wstring TimestampPath(const std::wstring& channel = kChannel) const {
        return ChannelFolder(server_, channel) + qor::TimestampFileName(channel);
    }
    // The channel's timestamp as qorpub renews it, or one made by hand from it after `change`.
    bool Timestamp(const std::function<void(qor::ChannelTimestamp&)>& change = nullptr,
                   const qor::SecretKey* key = nullptr, const std::wstring& channel = kChannel) {
        if (!qor::TimestampChannel(server_.Path(), channel, keys_.timestamp, 6).ok) return false;
        if (!change && !key) return true;
        qor::ChannelTimestamp t;
        if (!qor::ParseSignedTimestamp(ReadFileBytes(TimestampPath()), &t, nullptr)) return false;
        if (change) change(t);
        std::string bytes;
        return qor::WriteSignedTimestamp(t, key ? *key : keys_.timestamp, &bytes) &&
               WriteFileBytes(TimestampPath(), bytes);
    }
    // Key set `version` naming `key` alone, signed by each of `signers` in turn.
    bool Rotation(uint64_t version, const qor::SecretKey& key,
                  const std::vector<const qor::SecretKey*>& signers) {
        qor::KeySet set;
        set.version = version;
        set.keys = {key.Public()};
        for (size_t i = 0; i < signers.size(); ++i)
            if (!qor::SignKeySet(server_.Path(), i == 0 ? &set : nullptr, version, *signers[i]).ok)
                return false;
        return true;
    }
    std::wstring KeySetPath(uint64_t version) const {
        return qor::KeySetFolder(server_.Path()) + qor::KeySetFileName(version);
    }
    std::wstring NewestKeySetPath() const {
        return qor::KeySetFolder(server_.Path()) + qor::NewestKeySetFileName();
    }
    const ServerFolder& Folder() const { return server_; }
    const Keys& KeySet() const { return keys_; }

private:
    const ServerFolder& server_;
    const Keys& keys_;
};

struct Row {
    const char* name;
    // The keys qorver.dat pins ("" for none); `release`, `second` and `foreign` name the keys.
    std::string pubkey;
    std::function<void(SignedServer&)> serve;  // after the signed channel is published
    std::function<void(QorupdFolder&, SignedServer&)> prepare;
    int result;
    std::wstring logged;  // a part of an update-log line
    bool applied;
    std::string threshold = "";  // threshold= in qorver.dat, left out when empty
    std::string timestamp = "";  // timestamp= in qorver.dat: "timestamp" names the timestamp key
    bool keySets = false;        // keysets=1 in qorver.dat
};

class SignedChannelRun : public ::testing::Test {
protected:
    void SetUp() override {
        saved_.Save(kQorKey, kModuleListValue);
        saved_.Save(kReinstallKey, kReinstallValue);
    }
    std::string KeyText(const std::string& names) const {
        std::string text;
        for (size_t at = 0; at < names.size();) {
            size_t end = names.find(';', at);
            if (end == std::string::npos) end = names.size();
            const std::string name = names.substr(at, end - at);
            const qor::SecretKey& key = name == "release"  ? keys_.release
                                        : name == "second" ? keys_.second
                                                           : keys_.foreign;
            text += (text.empty() ? "" : ";") +
                    (name == "bad" ? std::string("not-a-key") : qor::PublicKeyText(key.Public()));
            at = end + 1;
        }
        return text;
    }
    // Gets the program folder ready: the older files, the host, qorver.dat with the keys.
    void Prepare(QorupdFolder& program, const ServerFolder& server, const std::string& pubkey,
                 const std::string& threshold = "", const std::string& timestamp = "", bool keySets = false) {
        ASSERT_TRUE(program.Ready());
        ASSERT_TRUE(program.AddHost(HostFixture(modules_), false));
        QorverSettings settings;
        settings.server = server.Url();
        settings.log = true;
        if (!pubkey.empty()) settings.pubkey = KeyText(pubkey);
        settings.threshold = threshold;
        settings.timestamp =
            timestamp == "timestamp" ? qor::PublicKeyText(keys_.timestamp.Public()) : timestamp;
        settings.keySets = keySets;
        ASSERT_TRUE(WriteQorverDat(program / L"qorver.dat", settings));
        ::CreateDirectoryW((program / L"rules").c_str(), nullptr);
        for (const auto& f : kOldFiles) ASSERT_TRUE(program.PlaceFile(f.first, f.second));
    }
    // One run of the channels in `modules_`; the job's result as the host's report carries it.
    long long Run(QorupdFolder& program) {
        std::wstring registered;
        for (const std::wstring& module : modules_) registered += (registered.empty() ? L"" : L";") + module;
        return RunReportingResult(program, registered);
    }
    bool Logged(const QorupdFolder& program, const std::wstring& part) const {
        for (const auto& line : program.LogMessages())
            if (line.find(part) != std::wstring::npos) return true;
        return false;
    }
    void RunRow(const Row& row);

    SavedValues saved_;
    Keys keys_;
    std::vector<std::wstring> modules_ = {kChannel};  // the host's features and the channels run
};

void SignedChannelRun::RunRow(const Row& row) {
    SCOPED_TRACE(row.name);
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    ASSERT_TRUE(signedServer.Sign(keys_.release));
    if (row.serve) row.serve(signedServer);

    QorupdFolder program;
    Prepare(program, server, row.pubkey, row.threshold, row.timestamp, row.keySets);
    if (row.prepare) row.prepare(program, signedServer);
    const auto before = SnapshotOutsideUpdate(program.Path());
    const size_t mark = AccessLogMark();

    EXPECT_EQ(static_cast<long long>(static_cast<unsigned>(row.result)), Run(program));
    EXPECT_TRUE(Logged(program, row.logged)) << Narrow(row.logged);
    const auto after = SnapshotOutsideUpdate(program.Path());
    if (row.applied) {
        for (const auto& f : kNewFiles) EXPECT_EQ(f.second, program.FileText(f.first)) << Narrow(f.first);
    } else {
        EXPECT_EQ(before, after);
        for (const auto& f : kOldFiles) EXPECT_EQ(f.second, program.FileText(f.first)) << Narrow(f.first);
    }
    // Without a key the manifest is never asked for; with one it is asked for first; with a setting
    // that is not a key nothing is asked for at all.
    const std::vector<std::string> requests = server.RequestsSince(mark);
    if (row.result == qor::kReleaseKeySettingResult) {
        EXPECT_THAT(requests, ::testing::IsEmpty());
    } else if (row.pubkey.empty()) {
        ASSERT_FALSE(requests.empty());
        for (const auto& line : requests) EXPECT_EQ(std::string::npos, line.find(".sig")) << line;
    } else {
        // Key sets come first, then the manifest.
        size_t first = 0;
        while (first < requests.size() && requests[first].find("/keyset") != std::string::npos) ++first;
        ASSERT_LT(first, requests.size());
        EXPECT_EQ(row.keySets, first > 0);
        EXPECT_NE(std::string::npos, requests[first].find("/indexsc.sig ")) << requests[first];
    }
}

TEST_F(SignedChannelRun, EveryAttackOnASignedChannelIsRefusedWithItsCode) {
    const int kUnsigned = qor::kManifestUnsignedResult, kContent = qor::kSignedContentDiffersResult;
    const Row rows[] = {
        {"a file's content replaced, its index rewritten to match", "release",
         [](SignedServer& s) {
             std::map<std::wstring, std::string> evil = kNewFiles;
             evil[L"sc.dll"] = "sc module, evil";
             ASSERT_TRUE(s.Publish(evil));
         },
         nullptr, kContent, L"indexsc.dat与频道签名清单不符", false},
        {"a file's stream replaced by one with the same check value", "release",
         [](SignedServer& s) {
             const std::string stream = StreamOf(s.Manifest(), kCollisionA.size());
             ASSERT_FALSE(stream.empty());
             ASSERT_TRUE(qor::PackBytes(kCollisionB, ChannelFolder(s.Folder()) + Local(stream)));
         },
         nullptr, kContent, L"本地文件:block.bin 与频道签名清单不符", false},
        {"an index replaced", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(
                 qor::PackBytes("\xEF\xBB\xBF[x]\r\nFN=extra.dll\r\nSFN=0123456789abcdef0123456789abcdef\r\n",
                                ChannelFolder(s.Folder()) + L"rules\\index.dat"));
         },
         nullptr, kContent, L"rules/index.dat与频道签名清单不符", false},
        {"an index replaced, the manifest asked for again no newer", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(
                 qor::PackBytes("\xEF\xBB\xBF[x]\r\nFN=extra.dll\r\nSFN=0123456789abcdef0123456789abcdef\r\n",
                                ChannelFolder(s.Folder()) + L"rules\\index.dat"));
         },
         nullptr, kContent, L"重新获取的频道sc签名清单没有更新，签名验证失败，错误码：0x8004E505", false},
        {"a manifest with one byte changed", "release",
         [](SignedServer& s) {
             std::string bytes = ReadFileBytes(s.ManifestPath());
             bytes[bytes.find("expires ") + 9] ^= 1;
             ASSERT_TRUE(WriteFileBytes(s.ManifestPath(), bytes));
         },
         nullptr, kUnsigned, L"（签名不能用已配置的任何公钥验证，签名公钥" + Signer(keys_.release) + L"）",
         false},
        {"a manifest signed by another key", "release",
         [](SignedServer& s) { ASSERT_TRUE(s.Sign(s.KeySet().foreign)); }, nullptr, kUnsigned,
         L"（签名不能用已配置的任何公钥验证，签名公钥" + Signer(keys_.foreign) + L"）", false},
        {"a manifest for another channel", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(s.Publish(kNewFiles, L"other"));
             ASSERT_TRUE(s.Sign(s.KeySet().release, L"other"));
             ASSERT_TRUE(::CopyFileW(s.ManifestPath(L"other").c_str(), s.ManifestPath().c_str(), FALSE));
         },
         nullptr, qor::kManifestWrongChannelResult,
         L"（清单是为频道other签署的，签名公钥" + Signer(keys_.release) + L"）", false},
        {"an expired manifest", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(s.Resign(
                 [](qor::ChannelManifest& m) {
                     m.published -= 31 * 86400;
                     m.expires = m.published + 30 * 86400;
                 },
                 s.KeySet().release));
         },
         nullptr, qor::kManifestExpiredResult, L"过期，签名公钥" + Signer(keys_.release) + L"）", false},
        {"an older manifest, validly signed, after a newer one was accepted", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(s.Resign([](qor::ChannelManifest& m) { m.sequence = 1000; }, s.KeySet().release));
         },
         [](QorupdFolder& program, SignedServer&) {
             ::CreateDirectoryW((program / L"update").c_str(), nullptr);
             ASSERT_TRUE(qor::StoreAcceptedSequence(program / qor::SequenceFilePath(kChannel), 1001));
         },
         qor::kManifestRollbackResult, L"（清单序号1000低于此前接受的序号1001，签名公钥", false},
        {"no manifest while a key is set", "release",
         [](SignedServer& s) { ASSERT_TRUE(::DeleteFileW(s.ManifestPath().c_str())); }, nullptr, kUnsigned,
         L"没有签名清单（404），签名验证失败，错误码：0x8004E501", false},
        {"a stale staging copy with the check value but not the signed content", "release", nullptr,
         [](QorupdFolder& program, SignedServer&) {
             ASSERT_TRUE(qor::CreatePathFolders(program / L"update\\_root\\block.bin"));
             ASSERT_TRUE(program.PlaceFile(L"update\\_root\\block.bin", kCollisionB));
         },
         kContent, L"本地文件:block.bin 与频道签名清单不符", false},
        {"a release key setting that is not a key", "release;bad", nullptr, nullptr,
         qor::kReleaseKeySettingResult, L"pubkey不是有效的公钥列表", false},
        {"one signature when two keys must sign", "release;second",
         [](SignedServer& s) { ASSERT_TRUE(s.SignBy({&s.KeySet().release})); }, nullptr, kUnsigned,
         L"只有1个已配置的公钥签名，需要2个", false, "2"},
        {"two signatures of the same key when two keys must sign", "release;second",
         [](SignedServer& s) {
             ASSERT_TRUE(s.SignBy({&s.KeySet().release}));
             ASSERT_TRUE(s.AppendSignature(s.KeySet().release));
         },
         nullptr, kUnsigned, L"只有1个已配置的公钥签名，需要2个", false, "2"},
        {"two signatures, one of them by a key not configured", "release;second",
         [](SignedServer& s) {
             ASSERT_TRUE(s.SignBy({&s.KeySet().release, &s.KeySet().foreign}));
         },
         nullptr, kUnsigned, L"只有1个已配置的公钥签名，需要2个", false, "2"},
        {"a threshold above the number of keys", "release;second", nullptr, nullptr,
         qor::kReleaseKeySettingResult, L"threshold不是1到公钥个数之间的整数", false, "3"},
        {"a threshold that is not a number", "release", nullptr, nullptr, qor::kReleaseKeySettingResult,
         L"threshold不是1到公钥个数之间的整数", false, "one"},
        {"the largest sequence, validly signed", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(
                 s.Resign([](qor::ChannelManifest& m) { m.sequence = UINT64_MAX; }, s.KeySet().release));
         },
         nullptr, kUnsigned, L"清单格式有误", false},
        {"an older manifest after a newer one was accepted under the same keys", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(s.Resign([](qor::ChannelManifest& m) { m.sequence = 1000; }, s.KeySet().release));
         },
         [](QorupdFolder& program, SignedServer& s) {
             ::CreateDirectoryW((program / L"update").c_str(), nullptr);
             qor::AcceptedSequence stored;
             stored.sequence = 1001;
             stored.hasKeySet = true;
             stored.keySet = qor::KeySetFingerprint({s.KeySet().release.Public()}, 1);
             ASSERT_TRUE(qor::StoreAcceptedSequence(program / qor::SequenceFilePath(kChannel), stored));
         },
         qor::kManifestRollbackResult, L"清单序号1000低于此前接受的序号1001", false},
    };
    for (const Row& row : rows) RunRow(row);
}

TEST_F(SignedChannelRun, SignedChannelsApplyAndUnsignedOnesBehaveAsBefore) {
    const Row rows[] = {
        {"a signed channel", "release", nullptr, nullptr, 1, L"签名清单验证成功", true},
        {"two keys, the channel signed by the second", "release;second",
         [](SignedServer& s) { ASSERT_TRUE(s.Sign(s.KeySet().second)); }, nullptr, 1, L"签名清单验证成功",
         true},
        {"two distinct keys when two must sign", "release;second",
         [](SignedServer& s) {
             ASSERT_TRUE(s.SignBy({&s.KeySet().release, &s.KeySet().second}));
         },
         nullptr, 1, L"2个发布公钥签名", true, "2"},
        {"two of three keys, the second and the third", "release;second;foreign",
         [](SignedServer& s) {
             ASSERT_TRUE(s.SignBy({&s.KeySet().foreign, &s.KeySet().second}));
         },
         nullptr, 1, L"2个发布公钥签名", true, "2"},
        {"a manifest of format 2 with one signature and no threshold", "release",
         [](SignedServer& s) { ASSERT_TRUE(s.SignBy({&s.KeySet().release})); }, nullptr, 1,
         L"1个发布公钥签名", true},
        {"no key configured: the manifest is not asked for", "", nullptr, nullptr, 1,
         L"更新成功，已升级到最新版本", true},
        {"no key configured, no manifest on the server", "",
         [](SignedServer& s) { ASSERT_TRUE(::DeleteFileW(s.ManifestPath().c_str())); }, nullptr, 1,
         L"更新成功，已升级到最新版本", true},
    };
    for (const Row& row : rows) RunRow(row);
}

// What qorver.dat says about signing reaches the log for every channel: a typo in a key's name,
// which leaves the channel unsigned, is named, and an empty pubkey= is a broken setting that fails
// the channel rather than one that switches the check off.
TEST_F(SignedChannelRun, TheSigningSettingIsLoggedAndAnEmptyOrMistypedKeyIsNotSilent) {
    struct Case {
        const char* name;
        std::string pubkey;  // for KeyText
        std::string extra;   // lines appended to [qor]
        long long result;
        std::vector<std::wstring> logged, notLogged;
    } cases[] = {
        {"two keys", "release;second", "", 1, {L"频道sc签名校验：开启（2个公钥）"}, {L"未知的设置项"}},
        {"no key", "", "", 1, {L"频道sc签名校验：未开启"}, {L"未知的设置项"}},
        {"a mistyped key name",
         "",
         "pubkeys=" + KeyText("release") + "\r\n",
         1,
         {L"未知的设置项pubkeys，已忽略", L"频道sc签名校验：未开启"},
         {}},
        {"an empty pubkey=",
         "",
         "pubkey=\r\n",
         static_cast<unsigned>(qor::kReleaseKeySettingResult),
         {L"pubkey不是有效的公钥列表，频道sc签名验证失败，错误码：0x8004E506"},
         {L"签名校验：未开启"}},
        {"a blank pubkey=",
         "",
         "pubkey=   \r\n",
         static_cast<unsigned>(qor::kReleaseKeySettingResult),
         {L"pubkey不是有效的公钥列表"},
         {}},
        // Every key some part of the program reads, in any case, is no typo.
        {"known keys",
         "",
         "Patches=1\r\nconnections=2\r\nmaxfile=1\r\nmaxinstaller=1\r\nthreshold=1\r\n"
         "timestamp=1\r\nFEEDBACK=http://127.0.0.1/\r\n",
         1,
         {L"签名校验：未开启"},
         {L"未知的设置项"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFolder server;
        SignedServer signedServer(server, keys_);
        ASSERT_TRUE(signedServer.Publish(kNewFiles));
        ASSERT_TRUE(signedServer.Sign(keys_.release));
        QorupdFolder program;
        Prepare(program, server, c.pubkey);
        const std::wstring settings = program / L"qorver.dat";
        ASSERT_TRUE(WriteFileBytes(settings, ReadFileBytes(settings) + c.extra));
        EXPECT_EQ(c.result, Run(program));
        for (const std::wstring& part : c.logged) EXPECT_TRUE(Logged(program, part)) << Narrow(part);
        for (const std::wstring& part : c.notLogged) EXPECT_FALSE(Logged(program, part)) << Narrow(part);
    }
}

// What the signature closes: the same colliding staging copy on a channel without a key is taken by
// its check value and put in place.
TEST_F(SignedChannelRun, WithoutAKeyACollidingStagingCopyIsTakenByItsCheckValue) {
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    QorupdFolder program;
    Prepare(program, server, "");
    ASSERT_TRUE(qor::CreatePathFolders(program / L"update\\_root\\block.bin"));
    ASSERT_TRUE(program.PlaceFile(L"update\\_root\\block.bin", kCollisionB));
    EXPECT_EQ(1, Run(program));
    EXPECT_EQ(kCollisionB, program.FileText(L"block.bin"));
}

// With a timestamp key every channel needs a fresh timestamp naming its manifest; each way one
// can fail is refused with the timestamp's code, and nothing changes.
TEST_F(SignedChannelRun, WithATimestampKeyAStaleOrForeignTimestampIsRefused) {
    const int kStale = qor::kTimestampResult;
    const int64_t now = qor::UtcNow();
    const Row rows[] = {
        {"a timestamp renewed by qorpub", "release", [](SignedServer& s) { ASSERT_TRUE(s.Timestamp()); },
         nullptr, 1, L"的时间戳验证成功", true, "", "timestamp"},
        {"no timestamp", "release", nullptr, nullptr, kStale, L"服务器上没有时间戳", false, "", "timestamp"},
        {"an expired timestamp", "release",
         [=](SignedServer& s) {
             ASSERT_TRUE(s.Timestamp([=](qor::ChannelTimestamp& t) {
                 t.issued = now - 3 * 3600;
                 t.expires = now - 3600;
             }));
         },
         nullptr, kStale, L"过期）", false, "", "timestamp"},
        {"a timestamp older than a day though not expired", "release",
         [=](SignedServer& s) {
             ASSERT_TRUE(s.Timestamp([=](qor::ChannelTimestamp& t) {
                 t.issued = now - 25 * 3600;
                 t.expires = now + 3600;
             }));
         },
         nullptr, kStale, L"超过允许的时长", false, "", "timestamp"},
        {"a timestamp older than one accepted before", "release",
         [](SignedServer& s) { ASSERT_TRUE(s.Timestamp()); },
         [=](QorupdFolder& program, SignedServer& s) {
             ::CreateDirectoryW((program / L"update").c_str(), nullptr);
             qor::AcceptedSequence floor;
             floor.sequence = static_cast<uint64_t>(now + 600);
             floor.hasKeySet = true;
             floor.keySet = qor::KeySetFingerprint({s.KeySet().timestamp.Public()}, 1);
             ASSERT_TRUE(qor::StoreAcceptedSequence(program / qor::TimestampFloorPath(kChannel), floor));
         },
         kStale, L"早于此前接受的时间戳", false, "", "timestamp"},
        {"a timestamp naming the manifest before (a frozen timestamp, a new release)", "release",
         [](SignedServer& s) {
             ASSERT_TRUE(s.Timestamp());
             ASSERT_TRUE(s.Sign(s.KeySet().release));
         },
         nullptr, kStale, L"对应另一份签名清单（序号", false, "", "timestamp"},
        {"a timestamp signed by a release key", "release",
         [](SignedServer& s) { ASSERT_TRUE(s.Timestamp(nullptr, &s.KeySet().release)); }, nullptr, kStale,
         L"不是由qorver.dat中的时间戳公钥签名", false, "", "timestamp"},
        {"a timestamp setting that is not a key", "release", nullptr, nullptr, qor::kReleaseKeySettingResult,
         L"timestamp不是有效的公钥", false, "", "not-a-key"},
    };
    for (const Row& row : rows) RunRow(row);
}

// Rotations of the release keys delivered signed (keysets=1): each key set is taken only when
// signed by the set before it and by its own keys, in order; the channel is then checked against
// the set reached, never a rotated-out key.
TEST_F(SignedChannelRun, KeySetRotationsAreTakenInOrderOnlyWhenBothSetsSigned) {
    const int kUnsigned = qor::kManifestUnsignedResult;
    const Row rows[] = {
        {"a rotation taken", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(s.Sign(k.rotated[0]));
         },
         nullptr, 1, L"已接受发布公钥集版本1", true, "", "", true},
        {"a rotation signed only by the old set", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release}));
             ASSERT_TRUE(s.Sign(k.rotated[0]));
         },
         nullptr, kUnsigned, L"只有0个其自身的公钥签名，需要1个", false, "", "", true},
        {"a rotation signed only by the new set", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.rotated[0]}));
             ASSERT_TRUE(s.Sign(k.rotated[0]));
         },
         nullptr, kUnsigned, L"只有0个版本0的公钥签名，需要1个", false, "", "", true},
        {"a channel signed by a rotated-out key after the rotation", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
         },
         nullptr, kUnsigned, L"签名不能用已配置的任何公钥验证", false, "", "", true},
        {"a client three rotations behind", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(s.Rotation(2, k.rotated[1], {&k.rotated[0], &k.rotated[1]}));
             ASSERT_TRUE(s.Rotation(3, k.rotated[2], {&k.rotated[1], &k.rotated[2]}));
             ASSERT_TRUE(s.Sign(k.rotated[2]));
         },
         nullptr, 1, L"已接受发布公钥集版本3", true, "", "", true},
        {"a key set of a lower version where the next is asked for", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(s.Rotation(2, k.rotated[1], {&k.rotated[0], &k.rotated[1]}));
             ASSERT_TRUE(s.Rotation(3, k.rotated[2], {&k.rotated[1], &k.rotated[2]}));
             ASSERT_TRUE(::CopyFileW(s.KeySetPath(1).c_str(), s.KeySetPath(3).c_str(), FALSE));
             ASSERT_TRUE(s.Sign(k.rotated[1]));
         },
         nullptr, 1, L"其版本为1，请求的是版本3", true, "", "", true},
        // The newest key set only names how far to walk.
        {"a newest key set whose versions are not all there", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(s.Rotation(2, k.rotated[1], {&k.rotated[0], &k.rotated[1]}));
             ASSERT_TRUE(::DeleteFileW(s.KeySetPath(2).c_str()));
             ASSERT_TRUE(s.Sign(k.rotated[0]));
         },
         nullptr, 1, L"keyset2.sig（404），仍使用版本1", true, "", "", true},
        {"a newest key set that is not one", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(WriteFileBytes(s.NewestKeySetPath(), "qor-keyset 1\nversion 99\n"));
         },
         nullptr, 1, L"keyset.sig不可接受", true, "", "", true},
        {"a tree published before the newest key set was written, three rotations on", "release",
         [](SignedServer& s) {
             const Keys& k = s.KeySet();
             ASSERT_TRUE(s.Rotation(1, k.rotated[0], {&k.release, &k.rotated[0]}));
             ASSERT_TRUE(s.Rotation(2, k.rotated[1], {&k.rotated[0], &k.rotated[1]}));
             ASSERT_TRUE(s.Rotation(3, k.rotated[2], {&k.rotated[1], &k.rotated[2]}));
             ASSERT_TRUE(::DeleteFileW(s.NewestKeySetPath().c_str()));
             ASSERT_TRUE(s.Sign(k.rotated[2]));
         },
         nullptr, 1, L"已接受发布公钥集版本3", true, "", "", true},
    };
    for (const Row& row : rows) RunRow(row);

    // Once taken, a key set stays: a second run asks only for the newest key set, which the server
    // confirms, and is up to date without version 1 on the server.
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    ASSERT_TRUE(signedServer.Rotation(1, keys_.rotated[0], {&keys_.release, &keys_.rotated[0]}));
    ASSERT_TRUE(signedServer.Sign(keys_.rotated[0]));
    ASSERT_TRUE(BackdateFile(signedServer.NewestKeySetPath(), 60));
    QorupdFolder program;
    Prepare(program, server, "release", "", "", true);
    ASSERT_EQ(1, Run(program));
    ASSERT_TRUE(::DeleteFileW(signedServer.KeySetPath(1).c_str()));
    size_t mark = AccessLogMark();
    EXPECT_EQ(0, Run(program));
    std::vector<std::string> requests = server.RequestsSince(mark);
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].find("/keyset.sig ")) << requests[0];
    EXPECT_EQ("304", LogStatus(requests[0])) << requests[0];
    EXPECT_NE(std::string::npos, requests[1].find("/indexsc.sig ")) << requests[1];

    // A tree without the newest key set: the next version is asked for, as before it existed.
    ASSERT_TRUE(::DeleteFileW(signedServer.NewestKeySetPath().c_str()));
    mark = AccessLogMark();
    EXPECT_EQ(0, Run(program));
    requests = server.RequestsSince(mark);
    ASSERT_EQ(3u, requests.size()) << ::testing::PrintToString(requests);
    EXPECT_NE(std::string::npos, requests[0].find("/keyset.sig ")) << requests[0];
    EXPECT_EQ("404", LogStatus(requests[0])) << requests[0];
    EXPECT_NE(std::string::npos, requests[1].find("/keyset2.sig ")) << requests[1];
    EXPECT_EQ("404", LogStatus(requests[1])) << requests[1];
}

// What a timestamp key costs an up-to-date run: one small request more, answered 304.
TEST_F(SignedChannelRun, AnUpToDateRunWithATimestampAsksForTwoSmallFilesAnswered304) {
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    ASSERT_TRUE(signedServer.Sign(keys_.release));
    ASSERT_TRUE(signedServer.Timestamp());
    ASSERT_TRUE(BackdateFile(signedServer.ManifestPath(), 60));
    ASSERT_TRUE(BackdateFile(signedServer.TimestampPath(), 60));
    QorupdFolder program;
    Prepare(program, server, "release", "", "timestamp");
    ASSERT_EQ(1, Run(program));
    const size_t mark = AccessLogMark();
    EXPECT_EQ(0, Run(program));
    const std::vector<std::string> requests = server.RequestsSince(mark);
    ASSERT_EQ(2u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].find("/indexsc.sig ")) << requests[0];
    EXPECT_NE(std::string::npos, requests[1].find("/indexsc.ts ")) << requests[1];
    for (const std::string& line : requests) EXPECT_EQ("304", LogStatus(line)) << line;
}

// What key sets and a timestamp key cost an up-to-date run of two channels: the newest key set once
// for the whole run, then each channel's manifest and timestamp, every one answered 304.
TEST_F(SignedChannelRun, AnUpToDateRunWithKeySetsAsksForTheNewestKeySetOnceAnswered304) {
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    // Below a path of its own: sub-indexes of two channels at the same path share one kept copy.
    ASSERT_TRUE(signedServer.Publish({{L"sd\\sd.dll", "sd module"}}, L"sd"));
    ASSERT_TRUE(signedServer.Rotation(1, keys_.rotated[0], {&keys_.release, &keys_.rotated[0]}));
    ASSERT_TRUE(BackdateFile(signedServer.NewestKeySetPath(), 60));
    modules_ = {L"sc", L"sd"};
    for (const std::wstring& channel : modules_) {
        ASSERT_TRUE(signedServer.Sign(keys_.rotated[0], channel));
        ASSERT_TRUE(signedServer.Timestamp(nullptr, nullptr, channel));
        ASSERT_TRUE(BackdateFile(signedServer.ManifestPath(channel), 60));
        ASSERT_TRUE(BackdateFile(signedServer.TimestampPath(channel), 60));
    }
    QorupdFolder program;
    Prepare(program, server, "release", "", "timestamp", true);
    ::CreateDirectoryW((program / L"sd").c_str(), nullptr);
    size_t mark = AccessLogMark();
    ASSERT_EQ(1, Run(program));
    EXPECT_EQ("sd module", program.FileText(L"sd\\sd.dll"));
    std::vector<std::string> requests = server.RequestsSince(mark);
    size_t asked = 0;
    for (const std::string& line : requests) asked += line.find("/keyset.sig ") != std::string::npos;
    EXPECT_EQ(1u, asked);

    mark = AccessLogMark();
    EXPECT_EQ(0, Run(program));
    requests = server.RequestsSince(mark);
    const char* const expected[] = {"/keyset.sig ", "/indexsc.sig ", "/indexsc.ts ", "/indexsd.sig ",
                                    "/indexsd.ts "};
    ASSERT_EQ(std::size(expected), requests.size()) << ::testing::PrintToString(requests);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_NE(std::string::npos, requests[i].find(expected[i])) << requests[i];
        EXPECT_EQ("304", LogStatus(requests[i])) << requests[i];
    }
}

// A stolen key signs a release far ahead, which sets the floor; once qorver.dat drops the key, the
// next release the good key signs is taken on its own merits and sets the floor anew.
TEST_F(SignedChannelRun, DroppingAStolenKeyFreesTheChannelFromTheFloorItSet) {
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    std::map<std::wstring, std::string> evil = kNewFiles;
    evil[L"sc.dll"] = "sc module, evil";
    ASSERT_TRUE(signedServer.Publish(evil));
    const uint64_t ahead = static_cast<uint64_t>(qor::UtcNow()) + 300ull * 86400;
    ASSERT_TRUE(signedServer.Sign(keys_.second, kChannel, ahead));
    QorupdFolder program;
    Prepare(program, server, "release;second");
    ASSERT_EQ(1, Run(program));
    EXPECT_EQ("sc module, evil", program.FileText(L"sc.dll"));
    const std::wstring sequencePath = program / qor::SequenceFilePath(kChannel);
    qor::AcceptedSequence stored;
    ASSERT_TRUE(qor::ReadAcceptedSequence(sequencePath, &stored));
    EXPECT_EQ(ahead, stored.sequence);

    // The good release, signed as usual on the release engineer's copy of the tree (which never
    // held the stolen key's manifest), is older than the stolen key's floor.
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    ASSERT_TRUE(::DeleteFileW(signedServer.ManifestPath().c_str()));
    ASSERT_TRUE(signedServer.Sign(keys_.release));
    ASSERT_LT(signedServer.Manifest().sequence, ahead);
    EXPECT_EQ(static_cast<long long>(static_cast<unsigned>(qor::kManifestRollbackResult)), Run(program));
    EXPECT_EQ("sc module, evil", program.FileText(L"sc.dll"));

    // Dropped from qorver.dat: the floor binds no more.
    QorverSettings settings;
    settings.server = server.Url();
    settings.log = true;
    settings.pubkey = KeyText("release");
    ASSERT_TRUE(WriteQorverDat(program / L"qorver.dat", settings));
    EXPECT_EQ(1, Run(program));
    EXPECT_TRUE(
        Logged(program, L"发布公钥或签名门限已更改，此前接受的序号" + std::to_wstring(ahead) + L"不再适用"));
    for (const auto& f : kNewFiles) EXPECT_EQ(f.second, program.FileText(f.first)) << Narrow(f.first);
    ASSERT_TRUE(qor::ReadAcceptedSequence(sequencePath, &stored));
    EXPECT_EQ(signedServer.Manifest().sequence, stored.sequence);
    EXPECT_TRUE(stored.hasKeySet);
    EXPECT_EQ(qor::KeySetFingerprint({keys_.release.Public()}, 1), stored.keySet);

    // The stolen key's next release, further ahead still, is refused; the good one stays.
    ASSERT_TRUE(signedServer.Publish(evil));
    ASSERT_TRUE(signedServer.Sign(keys_.second, kChannel, ahead + 1));
    EXPECT_EQ(static_cast<long long>(static_cast<unsigned>(qor::kManifestUnsignedResult)), Run(program));
    EXPECT_EQ(kNewFiles.at(L"sc.dll"), program.FileText(L"sc.dll"));
}

// The release engineer publishes a second release with qorpub into the folder nginx serves while a
// client runs over a slowed link, at another moment of the client's run each time. Every run ends
// with the first release or the second, whole: never with a refusal, never with a mix. Every other
// run the client also asks for a timestamp, which qorpub renews with the publication.
TEST_F(SignedChannelRun, PublishingWhileAClientRunsEndsWithOneReleaseWhole) {
    // Eight sub-indexes, so the client's walk spans a good part of its run.
    std::vector<std::wstring> names = {L"sc.dll"};
    for (int i = 0; i < 7; ++i) names.push_back(L"d" + std::to_wstring(i) + L"\\a.bin");
    auto release = [&](unsigned seed) {
        std::map<std::wstring, std::string> files;
        for (size_t i = 0; i < names.size(); ++i)
            files[names[i]] = NoiseBytes(40000, seed + static_cast<unsigned>(i));
        return files;
    };
    const std::map<std::wstring, std::string> first = release(1), second = release(11);
    ScratchFolder work;
    for (const auto& f : second) {
        ASSERT_TRUE(qor::CreatePathFolders(work / (L"second\\" + f.first)));
        ASSERT_TRUE(WriteFileBytes(work / (L"second\\" + f.first), f.second));
    }
    for (const auto& key :
         {std::make_pair(L"release.key", &keys_.release), std::make_pair(L"ts.key", &keys_.timestamp)}) {
        std::string keyText;
        ASSERT_TRUE(qor::SecretKeyText(*key.second, &keyText));
        ASSERT_TRUE(WriteFileBytes(work / key.first, keyText));
        qor::SecureWipe(&keyText);
    }

    const int kRuns = 24;
    unsigned tookSecond = 0, startedAgain = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ServerFolder server;
        SignedServer signedServer(server, keys_);
        ASSERT_TRUE(signedServer.Publish(first));
        ASSERT_TRUE(signedServer.Sign(keys_.release));
        const bool timestamped = run % 2 == 1;
        if (timestamped) {
            ASSERT_TRUE(signedServer.Timestamp());
        }
        QorupdFolder program;
        Prepare(program, server, "release");
        for (int i = 0; i < 7; ++i)
            ::CreateDirectoryW((program / (L"d" + std::to_wstring(i))).c_str(), nullptr);
        QorverSettings settings;
        settings.server = NginxSlowUrl(server.UrlPath());
        settings.log = true;
        settings.pubkey = KeyText("release");
        if (timestamped) settings.timestamp = qor::PublicKeyText(keys_.timestamp.Public());
        ASSERT_TRUE(WriteQorverDat(program / L"qorver.dat", settings));
        const std::wstring timestamp = timestamped ? L" --timestamp \"" + (work / L"ts.key") + L"\"" : L"";

        // Spread over the client's first 300 ms (under Wine), where its manifest and index walk lie.
        const DWORD delay = static_cast<DWORD>(run) * 300 / kRuns;
        ProgramOutput published;
        std::thread publisher([&] {
            ::Sleep(delay);
            published = RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE),
                                                  L"--split --sign \"" + (work / L"release.key") + L"\"" +
                                                      timestamp + L" \"" + (work / L"second") + L"\" sc \"" +
                                                      server.Path() + L"\"");
        });
        const long long result = Run(program);
        publisher.join();
        ASSERT_EQ(0u, published.code) << published.output;
        EXPECT_EQ(1, result);
        const bool isSecond = program.FileText(names[0]) == second.at(names[0]);
        const std::map<std::wstring, std::string>& expected = isSecond ? second : first;
        for (const auto& f : expected) EXPECT_TRUE(program.FileText(f.first) == f.second) << Narrow(f.first);
        tookSecond += isSecond ? 1 : 0;
        // A difference is logged only when a newer manifest then started the channel again (or
        // the timestamp named it before the manifest was read).
        const bool again =
            Logged(program, L"重新开始升级该频道") || Logged(program, L"时间戳指向更新的签名清单");
        startedAgain += again ? 1 : 0;
        if (!again) {
            EXPECT_FALSE(Logged(program, L"签名验证失败"));
        }
    }
    std::printf("publication race: %u of %d runs took the second release, %u of them after starting again\n",
                tookSecond, kRuns, startedAgain);
}

// A second run of a signed channel that is current asks for the manifest and reads its indexes from
// the copies it keeps, since they still match. The manifest goes out with the validators of the
// kept copy: the server answers 304, and the kept copy is checked all the same.
TEST_F(SignedChannelRun, AnUpToDateSignedChannelAsksOnlyForItsManifest) {
    ServerFolder server;
    SignedServer signedServer(server, keys_);
    ASSERT_TRUE(signedServer.Publish(kNewFiles));
    ASSERT_TRUE(signedServer.Sign(keys_.release));
    // Published a minute ago, so its validators are kept.
    ASSERT_TRUE(BackdateFile(signedServer.ManifestPath(), 60));
    QorupdFolder program;
    Prepare(program, server, "release");
    ASSERT_EQ(1, Run(program));
    uint64_t sequence = 0;
    ASSERT_TRUE(qor::ReadAcceptedSequence(program / qor::SequenceFilePath(kChannel), &sequence));
    EXPECT_EQ(signedServer.Manifest().sequence, sequence);
    size_t mark = AccessLogMark();
    const size_t logged = program.LogMessages().size();
    EXPECT_EQ(0, Run(program));
    std::vector<std::string> requests = server.RequestsSince(mark);
    ASSERT_EQ(1u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].find("/indexsc.sig ")) << requests[0];
    EXPECT_EQ("304", LogStatus(requests[0])) << requests[0];
    const std::vector<std::wstring> lines = program.LogMessages();
    bool verified = false;
    for (size_t i = logged; i < lines.size(); ++i)
        verified |= lines[i].find(L"签名清单验证成功") != std::wstring::npos;
    EXPECT_TRUE(verified);

    // A kept copy confirmed by the server is refused like a fresh one: this program folder has
    // since accepted a later manifest.
    ASSERT_TRUE(qor::StoreAcceptedSequence(program / qor::SequenceFilePath(kChannel), sequence + 1));
    mark = AccessLogMark();
    EXPECT_EQ(static_cast<long long>(static_cast<unsigned>(qor::kManifestRollbackResult)), Run(program));
    requests = server.RequestsSince(mark);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("304", LogStatus(requests[0])) << requests[0];

    // Signed again with a later sequence: the new manifest comes whole although the kept
    // validators were sent, and is taken.
    ASSERT_TRUE(signedServer.Sign(keys_.release, kChannel, sequence + 2));
    mark = AccessLogMark();
    EXPECT_EQ(0, Run(program));
    requests = server.RequestsSince(mark);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("200", LogStatus(requests[0])) << requests[0];
}

}  // namespace

}  // namespace qortest
