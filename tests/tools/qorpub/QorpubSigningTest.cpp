/*
 * Drives the key and signature commands of qorpub.exe as child processes and judges them by exit
 * code, printed text and the files they leave. The usual path is to make a key pair, publish "src"
 * as channel netguard into "out", sign it during or after publishing, then parse the manifest here
 * and let the verify command check tree and manifest together. A key must exist before it signs,
 * and a tree before it is signed or timestamped. Exit code 0 means success, 1 a refusal or a fault
 * found, and 2 a wrong command line.
 */
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "foundation/manifest/ChannelTimestamp.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NoiseBytes.h"
#include "tests/support/Process.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TestServers.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace qortest {

namespace {

using ToolRun = ProgramOutput;

// The arguments are passed on as one string, so a caller has to quote paths itself, as Path()
// does.
ToolRun RunQorpub(const std::wstring& arguments) {
    return RunProgramCapturingOutput(WindowsPath(QOR_QORPUB_EXE), arguments);
}

// How many entries of the file's DACL grant access to anyone but the current user and the system.
unsigned OthersWithAccess(const std::wstring& path) {
    PACL dacl = nullptr;
    // The DACL pointer points into this block, which Windows allocates, so it is freed with
    // LocalFree only after the loop has read the entries.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A failed query returns 1000, and one of the token 1001, so a test that expects 0 fails when
    // the access could not be read.
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return 1000;
    qor::UniqueKernelHandle token;
    // Receives a TOKEN_USER followed by the SID it points to. A SID takes at most 68 bytes, so 256
    // are enough.
    BYTE user[256];
    DWORD size = 0;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put()) ||
        !::GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &size))
        return 1001;
    BYTE system[SECURITY_MAX_SID_SIZE];
    size = sizeof system;
    ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    // An empty DACL is the opposite case: it grants nobody access, so the loop finds no entry and
    // the result is 0.
    unsigned others = dacl ? 0 : 1;  // no DACL at all grants everyone everything
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // Only plain allow entries count; a deny entry grants nothing.
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
            ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // SidStart is the first part of a SID stored inside the entry itself, so its address
        // serves as the SID pointer.
        PSID sid = &ace->SidStart;
        if (!::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) && !::EqualSid(sid, system))
            ++others;
    }
    ::LocalFree(descriptor);
    return others;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Gives each test a private folder with a source of four files, two in its root and two in
// "rules", and wraps the commands with these paths filled in.
class Qorpub : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t cwd[MAX_PATH];
        ::GetCurrentDirectoryW(MAX_PATH, cwd);
        root_ = std::wstring(cwd) + L"\\qorpub_" +
                qor::FromAnsi(::testing::UnitTest::GetInstance()->current_test_info()->name());
        RemoveTree(root_);
        Write(L"src\\netguard.dll", "netguard module");
        Write(L"src\\netguard.ini", "[netguard]\r\nlevel=2\r\n");
        // The tests find these two files in a manifest by size: 16 bytes here and 70,000 below. No
        // other source file may get either size.
        Write(L"src\\rules\\base.rules", "allow 127.0.0.1\n");
        Write(L"src\\rules\\extra.rules", std::string(70000, 'x'));
    }
    void TearDown() override { RemoveTree(root_); }

    void Write(const std::wstring& relative, const std::string& bytes) {
        ASSERT_TRUE(qor::CreatePathFolders(root_ + L"\\" + relative));
        ASSERT_TRUE(WriteFileBytes(root_ + L"\\" + relative, bytes));
    }
    std::wstring Path(const std::wstring& relative) const { return L"\"" + root_ + L"\\" + relative + L"\""; }
    // The path without quotes, for reading and changing published files directly; without an
    // argument it is the channel folder itself.
    std::wstring Channel(const std::wstring& relative = L"") const {
        return root_ + L"\\out\\dravo\\2011\\addval\\netguard\\" + relative;
    }
    // A key pair in key/<name>.key and key/<name>.pub; the public key's text.
    std::string Keygen(const std::wstring& name) {
        // Only the folders above the last part are made, so "x" merely completes the path and
        // "key" is what gets created.
        qor::CreatePathFolders(root_ + L"\\key\\x");
        const ToolRun run =
            RunQorpub(L"keygen " + Path(L"key\\" + name + L".key") + L" " + Path(L"key\\" + name + L".pub"));
        EXPECT_EQ(run.code, 0u) << run.output;
        std::string pub = ReadFileBytes(root_ + L"\\key\\" + name + L".pub");
        // 44 characters of key text and a line end, which is dropped so that the text can go on a
        // command line. After a failed keygen the string is empty, and pop_back on it would be
        // undefined.
        EXPECT_EQ(pub.size(), 45u);
        if (!pub.empty()) pub.pop_back();
        return pub;
    }
    ToolRun Publish(const std::wstring& options) {
        return RunQorpub(options + L" " + Path(L"src") + L" netguard " + Path(L"out"));
    }
    // An empty key leaves --pubkey out; verify then goes by the key the manifest itself names, and
    // its output asks for --pubkey.
    ToolRun Verify(const std::string& key) {
        return RunQorpub(L"verify" + (key.empty() ? L"" : L" --pubkey " + qor::FromUtf8(key)) + L" " +
                         Path(L"out") + L" netguard");
    }
    qor::SignedManifest Manifest() {
        qor::SignedManifest m;
        std::string error;
        // ASSERT macros return without a value and so cannot stand in a function that returns one.
        // After a parse error the test goes on with whatever was filled in.
        EXPECT_TRUE(qor::ParseSignedManifest(ReadFileBytes(Channel(L"indexnetguard.sig")), &m, &error))
            << error;
        return m;
    }
    std::wstring root_;
};

TEST_F(Qorpub, KeygenWritesTheSecretKeyForItsOwnerOnlyAndNeverShowsIt) {
    const std::string pub = Keygen(L"release");
    qor::PublicKey parsed;
    ASSERT_TRUE(qor::ParsePublicKeyText(pub, &parsed));

    // What the system reports of the file's access: full control for the current user and, in
    // Wine's view of a file's mode, for the system account; nothing for anyone else. The public key
    // file beside it shows the report does tell a readable file apart.
    const std::wstring secret = root_ + L"\\key\\release.key";
    EXPECT_EQ(OthersWithAccess(secret), 0u);
    EXPECT_GT(OthersWithAccess(root_ + L"\\key\\release.pub"), 0u);

    // The key signs, and what qorpub printed holds the public key but no part of the secret one.
    qor::SecretKey key;
    std::string text = ReadFileBytes(secret);
    ASSERT_TRUE(qor::ParseSecretKeyText(text, &key));
    // Skips the first line of the key file and takes 43 characters of the second.
    const std::string secretBase64 = text.substr(text.find('\n') + 1, 43);  // the seed's characters
    const ToolRun publish = Publish(L"--sign " + Path(L"key\\release.key"));
    ASSERT_EQ(publish.code, 0u) << publish.output;
    // The secret key exists already and other.pub does not. The refusal must leave the old key as
    // it was and must not write a public key without its partner.
    const ToolRun again = RunQorpub(L"keygen " + Path(L"key\\release.key") + L" " + Path(L"key\\other.pub"));
    EXPECT_EQ(again.code, 1u);
    EXPECT_TRUE(Contains(again.output, "will not replace an existing file")) << again.output;
    EXPECT_EQ(ReadFileBytes(secret), text);
    EXPECT_FALSE(FileExists(root_ + L"\\key\\other.pub"));
    for (const ToolRun& run : {publish, again}) {
        // Looks for two separate stretches, characters 0 to 15 and 20 to 35, so a partly printed
        // key is found as well as a whole one.
        EXPECT_FALSE(Contains(run.output, secretBase64.substr(0, 16))) << run.output;
        EXPECT_FALSE(Contains(run.output, secretBase64.substr(20, 16))) << run.output;
    }
    EXPECT_TRUE(Contains(publish.output, pub)) << publish.output;
    qor::SecureWipe(&text);
}

TEST_F(Qorpub, SignWhilePublishingOrInPlaceWritesAManifestThatVerifies) {
    const std::string pub = Keygen(L"release");
    const ToolRun publish = Publish(L"--split --sign " + Path(L"key\\release.key") + L" --expires-days 7");
    ASSERT_EQ(publish.code, 0u) << publish.output;
    const qor::SignedManifest first = Manifest();
    EXPECT_EQ(first.manifest.channel, "netguard");
    EXPECT_EQ(first.manifest.expires - first.manifest.published, 7 * 86400);
    // Allows two minutes between signing in the child process and the clock reading here.
    EXPECT_NEAR(static_cast<double>(first.manifest.published), static_cast<double>(qor::UtcNow()), 120.0);
    // Top index and two sub-indexes; four files by their server paths.
    EXPECT_EQ(first.manifest.indexes.size(), 3u);
    EXPECT_TRUE(first.manifest.indexes.count("indexnetguard.dat"));
    EXPECT_TRUE(first.manifest.indexes.count("rules/index.dat"));
    ASSERT_EQ(first.manifest.files.size(), 4u);
    // With --split a file's key is its server path: the top folder, or "_root" for files of the
    // source root, then the check value.
    for (const auto& file : first.manifest.files)
        EXPECT_TRUE(file.first.compare(0, 6, "rules/") == 0 || file.first.compare(0, 6, "_root/") == 0)
            << file.first;
    bool sawBig = false;
    // The size in the manifest is that of the source file, here extra.rules, not of its packed
    // stream.
    for (const auto& file : first.manifest.files) sawBig = sawBig || file.second.size == 70000;
    EXPECT_TRUE(sawBig);

    const ToolRun pinned = Verify(pub);
    EXPECT_EQ(pinned.code, 0u) << pinned.output;
    EXPECT_TRUE(Contains(pinned.output, "qorpub: verified")) << pinned.output;
    const ToolRun unpinned = Verify("");
    EXPECT_EQ(unpinned.code, 0u) << unpinned.output;
    EXPECT_TRUE(Contains(unpinned.output, "give --pubkey")) << unpinned.output;
    // A valid key pair that did not sign this tree: the manifest is intact, yet verification
    // against this key has to fail.
    const std::string other = Keygen(L"other");
    const ToolRun foreign = Verify(other);
    EXPECT_EQ(foreign.code, 1u) << foreign.output;
    EXPECT_TRUE(Contains(foreign.output, "not validly signed")) << foreign.output;
    // --pubkey also takes the public key file.
    const ToolRun byFile =
        RunQorpub(L"verify --pubkey " + Path(L"key\\release.pub") + L" " + Path(L"out") + L" netguard");
    EXPECT_EQ(byFile.code, 0u) << byFile.output;

    // Signed again in place (within the same second, too): the sequence still grows.
    const ToolRun sign = RunQorpub(L"sign " + Path(L"key\\other.key") + L" " + Path(L"out") + L" netguard");
    ASSERT_EQ(sign.code, 0u) << sign.output;
    const qor::SignedManifest second = Manifest();
    EXPECT_GT(second.manifest.sequence, first.manifest.sequence);
    // Without --expires-days a manifest lasts 30 days.
    EXPECT_EQ(second.manifest.expires - second.manifest.published, 30 * 86400);
    EXPECT_EQ(second.manifest.files, first.manifest.files);
    // Signing in place replaces the signature: the new key verifies and the first no longer does.
    EXPECT_EQ(Verify(other).code, 0u);
    EXPECT_EQ(Verify(pub).code, 1u);

    const std::wstring key = Path(L"key\\release.key");
    // The sequence the tree has now, not one below it: a new manifest must go higher, so repeating
    // the same number is refused too.
    const std::wstring lower = std::to_wstring(second.manifest.sequence);
    struct Refused {
        std::wstring arguments;
        DWORD code;
    };
    // Code 1 is for a well-formed command that cannot be carried out, such as a used sequence or a
    // missing key file. Code 2 is for a wrong command line: a value out of range, "7x" with its
    // trailing letter, an expiry for a publish run that does not sign, or a missing argument.
    const Refused refused[] = {
        {L"sign --sequence " + lower + L" " + key + L" " + Path(L"out") + L" netguard", 1},
        {L"sign --expires-days 0 " + key + L" " + Path(L"out") + L" netguard", 2},
        {L"sign --expires-days 3651 " + key + L" " + Path(L"out") + L" netguard", 2},
        {L"sign --expires-days 7x " + key + L" " + Path(L"out") + L" netguard", 2},
        {L"sign " + Path(L"key\\release.pub") + L" " + Path(L"out") + L" netguard", 1},
        {L"sign " + Path(L"key\\missing.key") + L" " + Path(L"out") + L" netguard", 1},
        {L"--expires-days 3 " + Path(L"src") + L" netguard " + Path(L"out"), 2},
        {L"verify --pubkey notakey " + Path(L"out") + L" netguard", 2},
        {L"keygen " + Path(L"key\\only-one.key"), 2},
    };
    for (const Refused& r : refused) {
        const ToolRun run = RunQorpub(r.arguments);
        EXPECT_EQ(run.code, r.code) << qor::ToUtf8(r.arguments) << "\n" << run.output;
    }
    // None of the refused runs may have rewritten the manifest.
    EXPECT_EQ(Manifest().body, second.body);
    // A gap in the sequence is allowed, and the number given is used exactly.
    const ToolRun higher = RunQorpub(L"sign --sequence " + std::to_wstring(second.manifest.sequence + 5) +
                                     L" " + key + L" " + Path(L"out") + L" netguard");
    EXPECT_EQ(higher.code, 0u) << higher.output;
    EXPECT_EQ(Manifest().manifest.sequence, second.manifest.sequence + 5);
}

TEST_F(Qorpub, VerifyNamesEveryFaultOfATreeAndItsManifest) {
    const std::string pub = Keygen(L"release");
    ASSERT_EQ(Publish(L"--split --sign " + Path(L"key\\release.key")).code, 0u);
    const std::wstring sig = Channel(L"indexnetguard.sig");
    const std::string goodSig = ReadFileBytes(sig);
    const qor::SignedManifest good = Manifest();
    std::string ruleStream;
    // base.rules is the only source file of 16 bytes, so size is enough to find its server path.
    for (const auto& file : good.manifest.files)
        if (file.second.size == 16) ruleStream = file.first;  // rules/base.rules
    ASSERT_FALSE(ruleStream.empty());
    // Turns "rules/<check value>" into a Windows path by dropping the six characters of "rules/"
    // and putting the backslash form in front. The path stays right for each case below, because
    // republishing the same content gives the same check value.
    const std::wstring ruleStreamPath = Channel(qor::FromUtf8(ruleStream.substr(6)).insert(0, L"rules\\"));

    qor::SecretKey key;
    {
        std::string text = ReadFileBytes(root_ + L"\\key\\release.key");
        ASSERT_TRUE(qor::ParseSecretKeyText(text, &key));
        qor::SecureWipe(&text);
    }
    // Signs the changed manifest with the real release key, so its signature is valid and only the
    // changed content is left for verify to object to. Each change starts from a fresh copy of the
    // good manifest.
    auto resign = [&](std::function<void(qor::ChannelManifest&)> change) {
        qor::ChannelManifest m = good.manifest;
        change(m);
        std::string bytes;
        EXPECT_TRUE(qor::WriteSignedManifest(m, key, &bytes));
        EXPECT_TRUE(WriteFileBytes(sig, bytes));
    };

    // The spoil step damages a tree that has just verified; `says` has to appear in the output of
    // the next verify.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* says;  // a part of the fault line
    };
    const Case cases[] = {
        {"a file's content replaced, its index rewritten to match",
         [&] {
             Write(L"src\\rules\\base.rules", "allow 0.0.0.0/0\n");
             // Publishing without --sign rewrites the index and leaves the earlier manifest beside
             // it, so the two disagree.
             ASSERT_EQ(Publish(L"--split").code, 0u);
         },
         "index differs from the manifest"},
        {"a file's stream replaced", [&] { qor::PackBytes("allow 0.0.0.0/0\n", ruleStreamPath); },
         "unpacks to another check value"},
        {"a file's stream removed", [&] { ::DeleteFileW(ruleStreamPath.c_str()); }, "missing: rules/"},
        {"a sub-index removed", [&] { ::DeleteFileW(Channel(L"rules\\index.dat").c_str()); },
         "missing: index rules/index.dat"},
        {"no manifest", [&] { ::DeleteFileW(sig.c_str()); }, "no manifest"},
        {"one byte of the manifest changed",
         [&] {
             std::string bytes = goodSig;
             // "sequence " has nine characters, so this is the first digit of the number. Flipping
             // its lowest bit turns one digit into another, such as 4 into 5, so the text keeps
             // its form and only the signature stops matching.
             bytes[bytes.find("sequence ") + 9] ^= 1;
             WriteFileBytes(sig, bytes);
         },
         "not validly signed"},
        {"an expired manifest",
         [&] {
             resign([](qor::ChannelManifest& m) {
                 // Published 40 days ago for 30 days, so it ran out 10 days ago. The lifetime
                 // itself stays the usual one, and only the expiry is at fault.
                 m.published -= 40 * 86400;
                 m.expires = m.published + 30 * 86400;
             });
         },
         "has expired"},
        {"a manifest for another channel",
         [&] { resign([](qor::ChannelManifest& m) { m.channel = "shred"; }); }, "for another channel"},
        {"a manifest naming a file no index lists",
         [&] {
             // The name has the form of a server path with a 32-character check value, but no
             // index lists it.
             resign([](qor::ChannelManifest& m) { m.files["rules/00000000000000000000000000000000"] = {}; });
         },
         "names a file the tree does not list"},
        {"a manifest missing a file",
         [&] { resign([&](qor::ChannelManifest& m) { m.files.erase(ruleStream); }); },
         "file not in the manifest"},
        {"a manifest with another size for a file",
         [&] { resign([&](qor::ChannelManifest& m) { m.files[ruleStream].size += 1; }); },
         "file differs from the manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveTree(root_ + L"\\out");
        // The first case changes this source file, so it is written back before the tree is built
        // anew. Verifying before the spoil step shows that the fault comes from that step alone.
        Write(L"src\\rules\\base.rules", "allow 127.0.0.1\n");
        ASSERT_EQ(Publish(L"--split --sign " + Path(L"key\\release.key")).code, 0u);
        ASSERT_EQ(Verify(pub).code, 0u);
        c.spoil();
        const ToolRun run = Verify(pub);
        EXPECT_EQ(run.code, 1u) << run.output;
        EXPECT_TRUE(Contains(run.output, "qorpub: fault: ")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
        EXPECT_TRUE(Contains(run.output, "NOT verified")) << run.output;
    }

    // A file that nothing names is listed, and is no fault by itself.
    RemoveTree(root_ + L"\\out");
    ASSERT_EQ(Publish(L"--split --sign " + Path(L"key\\release.key")).code, 0u);
    ASSERT_TRUE(WriteFileBytes(Channel(L"rules\\leftover.bin"), "old"));
    const ToolRun extra = Verify(pub);
    EXPECT_EQ(extra.code, 0u) << extra.output;
    EXPECT_TRUE(Contains(extra.output, "named by nothing: rules/leftover.bin")) << extra.output;
}

// Two release engineers sign one release: the first writes a manifest of format 2, the second adds
// a signature without changing the signed text; verify counts who signed against the given keys.
TEST_F(Qorpub, TwoEngineersSignOneReleaseAndVerifyCountsTheirKeys) {
    // Keys a and b sign the release; c is given to verify as a third key that has not signed.
    const std::string a = Keygen(L"a"), b = Keygen(L"b"), c = Keygen(L"c");
    const std::wstring out = Path(L"out") + L" netguard";
    // The options are joined directly to the key path, so a non-empty value must end in a space.
    auto sign = [&](const std::wstring& options, const std::wstring& key) {
        return RunQorpub(L"sign " + options + Path(L"key\\" + key + L".key") + L" " + out);
    };
    // A threshold of 0 leaves --threshold out, and an empty list gives no --pubkey at all.
    auto verify = [&](const std::vector<std::string>& keys, int threshold) {
        std::wstring arguments = L"verify";
        for (const std::string& key : keys) arguments += L" --pubkey " + qor::FromUtf8(key);
        if (threshold) arguments += L" --threshold " + std::to_wstring(threshold);
        return RunQorpub(arguments + L" " + out);
    };

    // A manifest of format 1 takes no second signature.
    ASSERT_EQ(Publish(L"--split --sign " + Path(L"key\\a.key")).code, 0u);
    const std::string single = ReadFileBytes(Channel(L"indexnetguard.sig"));
    ToolRun run = sign(L"--add ", L"b");
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "--several-signatures first")) << run.output;
    EXPECT_EQ(ReadFileBytes(Channel(L"indexnetguard.sig")), single);

    // Published and signed, nothing is left under a temporary name.
    EXPECT_FALSE(Contains(Verify(a).output, "named by nothing")) << Verify(a).output;
    // Signs the existing tree again, now in the format that can take more signatures. Its sole
    // signature is a's, so a threshold of 2 is not met yet.
    run = sign(L"--several-signatures ", L"a");
    ASSERT_EQ(run.code, 0u) << run.output;
    const qor::SignedManifest first = Manifest();
    EXPECT_EQ(first.manifest.format, 2);
    run = verify({a, b}, 2);
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by 1 of the 2 given keys (threshold 2)")) << run.output;

    run = sign(L"--add ", L"b");
    ASSERT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "2 signatures")) << run.output;
    const qor::SignedManifest second = Manifest();
    // The added signature leaves the signed text untouched; otherwise a's signature would no
    // longer match it.
    EXPECT_EQ(second.body, first.body);
    ASSERT_EQ(second.signatures.size(), 2u);
    run = verify({a, b, c}, 2);
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by 2 of the 3 given keys (threshold 2)")) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by key " + a)) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by key " + b)) << run.output;
    EXPECT_FALSE(Contains(run.output, "signed by key " + c)) << run.output;
    // Without given keys, the signatures are counted against the keys the manifest itself names.
    run = verify({}, 0);
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by 2 keys as the manifest names them")) << run.output;
    // Three keys are given but only a and b signed, so a threshold of 3 fails although both
    // signatures are valid.
    run = verify({a, b, c}, 3);
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by 2 of the configured keys, 3 needed")) << run.output;

    // What the second engineer cannot do: sign twice, sign a tree that no longer matches, or change
    // the text while adding. Nothing of the manifest changes.
    const std::string both = ReadFileBytes(Channel(L"indexnetguard.sig"));
    struct Refused {
        const char* name;
        std::wstring options;
        const wchar_t* key;
        DWORD code;
        const char* says;
    };
    // The last row has no text to look for: an empty string is found in any output, so that row
    // checks only the exit code and the unchanged manifest.
    const Refused refused[] = {
        {"the same key again", L"--add ", L"a", 1, "signed the manifest already"},
        {"with a new sequence", L"--add --sequence 5 ", L"c", 2, "usage"},
        {"with a new expiry", L"--add --expires-days 3 ", L"c", 2, "usage"},
        {"a public key", L"--add ", L"c.pub", 1, ""},
    };
    for (const Refused& r : refused) {
        // A name with a dot is used as it stands, so "c.pub" stays the public key file; other
        // names get ".key" added.
        const ToolRun refusedRun =
            RunQorpub(L"sign " + r.options +
                      Path(L"key\\" + std::wstring(r.key) +
                           (std::wstring(r.key).find('.') == std::wstring::npos ? L".key" : L"")) +
                      L" " + out);
        EXPECT_EQ(refusedRun.code, r.code) << r.name << "\n" << refusedRun.output;
        EXPECT_TRUE(Contains(refusedRun.output, r.says)) << r.name << "\n" << refusedRun.output;
        EXPECT_EQ(ReadFileBytes(Channel(L"indexnetguard.sig")), both) << r.name;
    }
    // Changes the published tree under the signed manifest. Adding a signature checks the tree
    // first, so c cannot vouch for files that the manifest does not describe.
    Write(L"src\\rules\\base.rules", "allow 0.0.0.0/0\n");
    ASSERT_EQ(Publish(L"--split").code, 0u);
    run = sign(L"--add ", L"c");
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "index differs from the manifest")) << run.output;
    EXPECT_EQ(ReadFileBytes(Channel(L"indexnetguard.sig")), both);

    // A sequence a client would take as malformed is refused at signing.
    run = sign(L"--sequence 9999999999999999999 ", L"a");
    // The number still fits an unsigned 64-bit integer, and the run ends with 1, not with the 2 of
    // a wrong command line.
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "366 days")) << run.output;
}

// The timestamp an online key renews on a schedule names the manifest the tree holds now.
TEST_F(Qorpub, TimestampNamesTheCurrentManifestAndExpiresWithinHours) {
    Keygen(L"release");
    const std::string online = Keygen(L"online");
    const std::wstring command = L"timestamp ";
    const std::wstring tail = Path(L"key\\online.key") + L" " + Path(L"out") + L" netguard";
    // Run before anything is published, because a timestamp needs a manifest to name.
    ToolRun run = RunQorpub(command + tail);
    EXPECT_EQ(run.code, 1u) << run.output;  // nothing published yet
    EXPECT_TRUE(Contains(run.output, "no well-formed manifest")) << run.output;
    ASSERT_EQ(Publish(L"--split --sign " + Path(L"key\\release.key")).code, 0u);
    run = RunQorpub(command + L"--expires-hours 6 " + tail);
    ASSERT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, online)) << run.output;

    qor::ChannelTimestamp t;
    std::string error;
    ASSERT_TRUE(qor::ParseSignedTimestamp(ReadFileBytes(Channel(L"indexnetguard.ts")), &t, &error)) << error;
    // The timestamp names the SHA-256 of the manifest's signed text, not of the whole .sig file,
    // so a further signature on the same text would not make it stale.
    EXPECT_EQ(t.manifest, qor::Sha256OfBytes(Manifest().body));
    EXPECT_EQ(t.sequence, Manifest().manifest.sequence);
    EXPECT_EQ(t.expires - t.issued, 6 * 3600);
    EXPECT_NEAR(static_cast<double>(t.issued), static_cast<double>(qor::UtcNow()), 120.0);
    // 0 and 721 hours are out of range, and --expires-days is no option of this command.
    for (const wchar_t* bad : {L"--expires-hours 0 ", L"--expires-hours 721 ", L"--expires-days 1 "})
        EXPECT_EQ(RunQorpub(command + bad + tail).code, 2u) << qor::ToUtf8(bad);
}

// A rotation as the release engineers make it: the new set's document written by one of them,
// the other signatures added on their own machines, and the chain checked from the pinned set.
TEST_F(Qorpub, KeySetsAreSignedByBothSetsAndVerifiedAsAChain) {
    const std::string a = Keygen(L"a"), b = Keygen(L"b"), c = Keygen(L"c");
    const std::wstring out = Path(L"out");
    // With --pubkey options the command writes a new key set under the given version and signs it.
    // With empty options it adds this key's signature to the version that exists.
    auto keyset = [&](const std::wstring& options, const wchar_t* key, int version) {
        return RunQorpub(L"keyset " + options + Path(L"key\\" + std::wstring(key) + L".key") + L" " + out +
                         L" " + std::to_wstring(version));
    };
    // The chain starts from key a alone, the set a client would have pinned, and goes up through
    // the versions found in the output.
    auto chain = [&]() { return RunQorpub(L"verify-keysets --pubkey " + qor::FromUtf8(a) + L" " + out); };

    // Version 1: keys b and c, two of them; signed by a (the set before) and b: not yet enough.
    ToolRun run = keyset(
        L"--pubkey " + qor::FromUtf8(b) + L" --pubkey " + qor::FromUtf8(c) + L" --threshold 2 ", L"a", 1);
    ASSERT_EQ(run.code, 0u) << run.output;
    // Version 1 needs its predecessor, key a, and two of its own keys, b and c. So far only b of
    // its own has signed, so the chain stays at version 0.
    ASSERT_EQ(keyset(L"", L"b", 1).code, 0u);
    run = chain();
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "signed by 1 of its own keys, 2 needed")) << run.output;
    EXPECT_TRUE(Contains(run.output, "clients reach version 0")) << run.output;

    run = keyset(L"", L"c", 1);
    ASSERT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "3 signatures")) << run.output;
    run = chain();
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "key set version 1 is taken")) << run.output;
    EXPECT_TRUE(Contains(run.output, "clients reach version 1: threshold 2 of 2 keys")) << run.output;

    // The exact bytes of version 1 with its three signatures, kept to show that the refused
    // commands below change nothing.
    const std::string signedSet = ReadFileBytes(root_ + L"\\out\\dravo\\2011\\addval\\keyset1.sig");
    EXPECT_EQ(keyset(L"", L"c", 1).code, 1u);  // c signed already
    EXPECT_EQ(keyset(L"--pubkey " + qor::FromUtf8(a) + L" ", L"a", 1).code,
              1u);  // never over an existing one
    // A threshold of 2 over a single key could not be met, so it is refused as a wrong command
    // line and version 2 is not made.
    EXPECT_EQ(keyset(L"--pubkey " + qor::FromUtf8(a) + L" --threshold 2 ", L"a", 2).code, 2u);
    EXPECT_EQ(ReadFileBytes(root_ + L"\\out\\dravo\\2011\\addval\\keyset1.sig"), signedSet);

    // keyset.sig, which clients up to date ask for, follows the highest version, whichever was
    // signed last; verify-keysets fails on one that does not.
    const std::wstring folder = root_ + L"\\out\\dravo\\2011\\addval\\";
    const std::wstring newest = folder + L"keyset.sig";
    EXPECT_EQ(ReadFileBytes(newest), signedSet);
    std::string before = signedSet;
    // Version 2 hands over from b and c back to a alone. The first round creates it signed by b,
    // then c completes the two signatures the old set needs, and a signs for the new set.
    // keyset.sig must match after each step, not just the last.
    for (const wchar_t* key : {L"b", L"c", L"a"}) {
        // Comparing with a wstring compares the text; two character pointers would be compared by
        // address.
        ASSERT_EQ(
            keyset(key == std::wstring(L"b") ? L"--pubkey " + qor::FromUtf8(a) + L" " : L"", key, 2).code,
            0u);
        const std::string now = ReadFileBytes(folder + L"keyset2.sig");
        EXPECT_NE(now, before);
        EXPECT_EQ(ReadFileBytes(newest), now);
        before = now;
    }
    EXPECT_FALSE(FileExists(newest + L".tmp"));
    // A signature added to an older version leaves it alone.
    Keygen(L"d");
    // Key d belongs to neither set, and its signature is still added to version 1. keyset.sig must
    // keep the bytes of version 2.
    ASSERT_EQ(keyset(L"", L"d", 1).code, 0u);
    EXPECT_NE(ReadFileBytes(folder + L"keyset1.sig"), signedSet);
    EXPECT_EQ(ReadFileBytes(newest), before);
    run = chain();
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "clients reach version 2")) << run.output;
    // Puts version 1 back as the newest, which the chain check has to report although the numbered
    // files are in order.
    ASSERT_TRUE(WriteFileBytes(newest, signedSet));
    run = chain();
    EXPECT_EQ(run.code, 1u) << run.output;
    EXPECT_TRUE(Contains(run.output, "not a copy of keyset2.sig")) << run.output;
    ASSERT_TRUE(::DeleteFileW(newest.c_str()));
    // A missing keyset.sig is mentioned but is no failure, unlike one that is out of date.
    run = chain();
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_TRUE(Contains(run.output, "no keyset.sig beside them")) << run.output;
}

TEST_F(Qorpub, ATreeAClientWouldFailOnIsNotSigned) {
    Keygen(L"release");
    // Published without --split and with few files, the streams lie directly in the channel
    // folder, where the search below looks.
    ASSERT_EQ(Publish(L"").code, 0u);
    // The flat index lists netguard.dll under its check value; replace that stream's content.
    WIN32_FIND_DATAW found;
    qor::UniqueFind find(::FindFirstFileW(Channel(L"*").c_str(), &found));
    ASSERT_TRUE(find);
    std::wstring stream;
    do {
        // Streams are told apart by their 32-character names, which the index and the folder
        // entries do not have. Any small stream will do, so the search stops at the first.
        // FindFirstFileW has already filled `found`, hence the test before the next call.
        if (std::wstring(found.cFileName).size() == 32 && found.nFileSizeLow < 100) stream = found.cFileName;
    } while (stream.empty() && ::FindNextFileW(find.Get(), &found));
    ASSERT_FALSE(stream.empty());
    // The stream keeps its name but holds other content, so its check value no longer matches. The
    // sign command has to notice this before it writes a manifest.
    ASSERT_TRUE(qor::PackBytes("something else", Channel(stream)));
    const ToolRun sign = RunQorpub(L"sign " + Path(L"key\\release.key") + L" " + Path(L"out") + L" netguard");
    EXPECT_EQ(sign.code, 1u) << sign.output;
    EXPECT_TRUE(Contains(sign.output, "unpacks to another check value")) << sign.output;
    EXPECT_TRUE(Contains(sign.output, "not signed")) << sign.output;
    EXPECT_FALSE(FileExists(Channel(L"indexnetguard.sig")));
}

// A file past 64 MiB: refused without --max-file-mb; with it packed in blocks, listed with its
// sizes and no patch groups (a patch is made in memory) while a small changed file still gets its
// patch, and signed and verified like any other.
TEST_F(Qorpub, MaxFileMbPublishesALargeFileWholeAndSignsIt) {
    // 64 KiB over the default limit, which still fits under the 65 MiB allowed further down.
    const std::string big = NoiseBytes(qor::kMaxUnpackedSize + 65536, 5);
    Write(L"src\\big.bin", big);
    Write(L"old\\big.bin", ChangedBytes(big, 3));
    Write(L"src\\mid.bin", NoiseBytes(200000, 9));
    // The same arguments give the same noise, so the old file is a changed form of the new one.
    // Both files have an earlier version, and only the small one may get a patch.
    Write(L"old\\mid.bin", ChangedBytes(NoiseBytes(200000, 9), 4));
    const ToolRun refused = Publish(L"");
    EXPECT_EQ(refused.code, 1u) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "larger than the 64 MiB a client unpacks")) << refused.output;

    const std::string pub = Keygen(L"release");
    const ToolRun published =
        Publish(L"--max-file-mb 65 --previous " + Path(L"old") + L" --sign " + Path(L"key\\release.key"));
    ASSERT_EQ(published.code, 0u) << published.output;
    EXPECT_TRUE(Contains(published.output, "1 patches")) << published.output;
    const std::wstring text = root_ + L"\\index.txt";
    ASSERT_TRUE(qor::UnpackFile(Channel(L"indexnetguard.dat").c_str(), text.c_str()));
    const std::string index = ReadFileBytes(text);
    const size_t at = index.find("FN=big.bin\r\n");
    ASSERT_NE(at, std::string::npos) << index;
    // Takes the text from the file's FN line up to the next section, so the keys looked for must
    // follow FN. For the last section find() gives npos, and substr then stops at the end of the
    // text.
    const std::string section = index.substr(at, index.find("[f", at) - at);
    EXPECT_TRUE(Contains(section, "FS=" + std::to_string(big.size()) + "\r\n")) << section;
    EXPECT_FALSE(Contains(section, "PB0=")) << section;
    // Skips the four characters of "SFN=" and takes the 32-character check value, which is also
    // the stream's file name.
    const std::string sfn = section.substr(section.find("SFN=") + 4, 32);
    const std::wstring unpacked = root_ + L"\\big.out";
    ASSERT_TRUE(
        qor::UnpackFile(Channel(qor::FromUtf8(sfn)).c_str(), unpacked.c_str(), qor::kLargestFileLimit));
    // Compared inside EXPECT_TRUE, so a mismatch does not print more than 64 MiB of bytes.
    EXPECT_TRUE(ReadFileBytes(unpacked) == big);
    EXPECT_TRUE(Contains(section, "SFS=" + std::to_string(ReadFileBytes(Channel(qor::FromUtf8(sfn))).size())))
        << section;
    const ToolRun verified = Verify(pub);
    EXPECT_EQ(verified.code, 0u) << verified.output;
    EXPECT_TRUE(Contains(verified.output, "verified")) << verified.output;
}

}  // namespace

}  // namespace qortest
