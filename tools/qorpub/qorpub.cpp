// qorpub: publishes a module's files as an update channel, and signs and checks channels.
//   qorpub [--split] [--strict] [--no-patches] [--max-file-mb N] [--previous <folder>]...
//          [--sign <secret key file> [--expires-days N] [--sequence N] [--several-signatures]
//          [--timestamp <key file> [--expires-hours N]]] <source> <channel> <output>
//   qorpub keygen <secret key file> <public key file>
//   qorpub sign [--expires-days N] [--sequence N] [--several-signatures] [--timestamp <key file>
//          [--expires-hours N]] <secret key file> <output> <channel>
//   qorpub sign --add <secret key file> <output> <channel>
//   qorpub verify [--pubkey KEY]... [--threshold K] <output> <channel>
//   qorpub timestamp [--expires-hours N] <timestamp key file> <output> <channel>
//   qorpub keyset [--pubkey KEY]... [--threshold K] <secret key file> <output> <version>
//   qorpub verify-keysets --pubkey KEY... [--threshold K] <output>
//   qorpub prune [--dry-run] <output> <channel> --keep N
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "foundation/manifest/ChannelManifest.h"
#include "platform/TextConvert.h"
#include "tools/qorpub/ChannelPrune.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "tools/qorpub/ChannelSigning.h"
#include "tools/qorpub/ChannelTimestamping.h"
#include "tools/qorpub/KeySetSigning.h"
#include "tools/qorpub/ReleaseKeyFiles.h"
#include "transfer/UnpackFile.h"

namespace {

// The numbers in this text (24 hours, 3 earlier releases, 64 to 4096 MiB) are typed in by hand,
// while Parse goes by constants such as qor::kDefaultTimestampHours and qor::kMaxPreviousReleases,
// so a change to a limit has to be made here as well.
constexpr wchar_t kUsage[] =
    L"usage: qorpub [--split] [--strict] [--no-patches] [--max-file-mb N] [--previous <folder>]...\n"
    L"              [--sign <secret key file> [--expires-days N] [--sequence N] [--several-signatures]\n"
    L"              [--timestamp <key file> [--expires-hours N]]] <source folder> <channel> <output folder>\n"
    L"         writes <output>/dravo/2011/addval/<channel>/ for the update server and records the\n"
    L"         release in <output>/qorpub-history/<channel>/; changed files get patches against the\n"
    L"         releases recorded there and those --previous names (up to 3, newest first: published\n"
    L"         trees or source folders); links, special and unreadable files are left out with a\n"
    L"         warning (--strict: they stop the run); --max-file-mb (64 to 4096, default 64) publishes\n"
    L"         files up to that size, those past 64 MiB whole, for clients with maxfile= as large\n"
    L"       qorpub keygen <secret key file> <public key file>\n"
    L"       qorpub sign [--expires-days N] [--sequence N] [--several-signatures]\n"
    L"              [--timestamp <key file> [--expires-hours N]] <secret key file> <output folder> "
    L"<channel>\n"
    L"         --timestamp also renews the channel's timestamp, put in place right after the manifest\n"
    L"         --several-signatures writes a manifest that further keys can sign (clients with\n"
    L"         threshold=); a client that predates it refuses such a manifest\n"
    L"       qorpub sign --add <secret key file> <output folder> <channel>\n"
    L"         adds a signature to such a manifest without changing what it signs\n"
    L"       qorpub verify [--pubkey KEY]... [--threshold K] <output folder> <channel>\n"
    L"       qorpub timestamp [--expires-hours N] <timestamp key file> <output folder> <channel>\n"
    L"         names the channel's manifest in a timestamp that expires in N hours (24), to run on\n"
    L"         a schedule with an online key made by keygen (clients with timestamp=)\n"
    L"       qorpub keyset [--pubkey KEY]... [--threshold K] <secret key file> <output folder> <version>\n"
    L"         with --pubkey writes key set <version> (the next rotation) signed by the key; without,\n"
    L"         adds the key's signature: the previous set's threshold and the new set's must sign\n"
    L"       qorpub verify-keysets --pubkey KEY... [--threshold K] <output folder>\n"
    L"         the key sets a client pinning those keys takes, in order\n"
    L"       qorpub prune [--dry-run] <output folder> <channel> --keep N\n"
    L"         removes the streams and patches that neither the served tree nor the newest N\n"
    L"         recorded releases name\n";

// Ends a run whose command line makes no sense: callers return the 2, which a script can tell from
// the 1 of a command that failed at its work. The text is an argument of %ls and not the format
// itself, so a percent sign added to it prints as it stands.
int Usage() {
    std::fwprintf(stderr, L"%ls", kUsage);
    return 2;
}

// Reads an unsigned decimal number and leaves *value alone when it refuses. An empty text, a sign,
// a blank or a suffix is refused; leading zeros pass, so "007" gives 7. The cap of 19 characters
// rules out overflow: the largest, 9999999999999999999, is below the 18446744073709551615 that
// uint64_t holds, while 20 digits might not fit.
bool ParseNumber(const wchar_t* text, uint64_t* value) {
    if (!*text || std::wcslen(text) > 19) return false;
    uint64_t v = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - L'0');
    }
    *value = v;
    return true;
}

// Says why an option's value is refused; false, for the caller's usage.
bool OutOfRange(const std::wstring& range) {
    std::fwprintf(stderr, L"qorpub: %ls\n", range.c_str());
    return false;
}

// The options every command shares, and its positional arguments.
struct Arguments {
    // In the order given, whatever options stand between them; the command checks the count and
    // gives the places their meaning.
    std::vector<std::wstring> positional;
    bool split = false;
    bool strict = false;
    bool noPatches = false;
    // Zero means that --keep was not given, since Parse refuses a given 0; Prune then shows the
    // usage instead of picking a number.
    size_t keep = 0;  // prune
    bool dryRun = false;
    std::wstring signKey;
    std::vector<std::wstring> pubkeys;
    uint64_t threshold = 1;
    uint64_t expiresHours = qor::kDefaultTimestampHours;
    // Kept apart from the value because expiresHours holds a default: wmain has to refuse
    // --expires-hours without --timestamp even when the number given equals that default.
    bool expiresHoursGiven = false;
    std::wstring timestampKey;
    bool add = false;
    std::vector<std::wstring> previous;
    // Parse fills in what the signing options say; wmain adds the output root, the channel and,
    // when publishing, the staged files before Sign gets it.
    qor::SignOptions sign;
    bool expiresGiven = false;
    uint64_t maxFileBytes = qor::kMaxUnpackedSize;
    // Cleared by the first argument that is refused. The other fields are then not to be used, and
    // wmain answers with the usage.
    bool ok = true;
};

// Goes through argv from `first` and fills the same Arguments for every command; `allowed` is what
// makes the commands differ. An option missing from that list matches no branch but the one for a
// leading "--", and so fails like a misspelt one. An option with a value takes the next argument
// as it stands, without looking at what it begins with.
Arguments Parse(int argc, wchar_t** argv, int first, const std::vector<std::wstring>& allowed) {
    Arguments a;
    auto allows = [&](const wchar_t* name) {
        for (const std::wstring& option : allowed)
            if (option == name) return true;
        return false;
    };
    for (int i = first; i < argc && a.ok; ++i) {
        const std::wstring arg = argv[i];
        // An option at the end of the line has no value to take: its own branch is passed over and
        // the "--" branch refuses it, so argv[++i] stays below argc.
        const bool hasValue = i + 1 < argc;
        uint64_t number = 0;
        if (arg == L"--split" && allows(L"--split")) {
            a.split = true;
        } else if (arg == L"--sign" && allows(L"--sign") && hasValue) {
            a.signKey = argv[++i];
        } else if (arg == L"--keep" && allows(L"--keep") && hasValue) {
            // OutOfRange returns false, so the || prints the reason and leaves ok false in one
            // step; a good number skips it. The value is stored below even when refused, which no
            // longer matters once ok is false.
            a.ok = (ParseNumber(argv[++i], &number) && number >= 1 && number <= 999999) ||
                   OutOfRange(L"--keep takes a whole number of releases from 1 to 999999");
            a.keep = static_cast<size_t>(number);
        } else if (arg == L"--dry-run" && allows(L"--dry-run")) {
            a.dryRun = true;
        } else if (arg == L"--no-patches" && allows(L"--no-patches")) {
            a.noPatches = true;
        } else if (arg == L"--strict" && allows(L"--strict")) {
            a.strict = true;
        } else if (arg == L"--previous" && allows(L"--previous") && hasValue) {
            a.previous.push_back(argv[++i]);
            // Counted after the push: with a limit of 3, the third --previous passes and the
            // fourth ends the parse.
            a.ok = a.previous.size() <= qor::kMaxPreviousReleases ||
                   OutOfRange(L"--previous is given at most " + std::to_wstring(qor::kMaxPreviousReleases) +
                              L" times");
        } else if (arg == L"--max-file-mb" && allows(L"--max-file-mb") && hasValue) {
            a.ok = ParseNumber(argv[++i], &number);
            // The number is brought down before the cast because long has 32 bits on Windows:
            // 5000000000 becomes 1000000 here, where the bare cast would make it 705032704. Which
            // limit results is up to FileLimitOfMiB.
            a.maxFileBytes = qor::FileLimitOfMiB(number > 1000000 ? 1000000 : static_cast<long>(number));
        } else if (arg == L"--pubkey" && allows(L"--pubkey") && hasValue) {
            a.pubkeys.push_back(argv[++i]);
        } else if (arg == L"--threshold" && allows(L"--threshold") && hasValue) {
            // Unlike --keep, a bad value here brings up the usage without a line of its own. The
            // number goes straight into a.threshold, so a refused one may be left there.
            a.ok = ParseNumber(argv[++i], &a.threshold) && a.threshold >= 1 &&
                   a.threshold <= qor::kMaxManifestSignatures;
        } else if (arg == L"--expires-hours" && allows(L"--expires-hours") && hasValue) {
            // The upper bound is checked here, before Sign and Timestamp narrow the hours to int.
            a.ok = ParseNumber(argv[++i], &a.expiresHours) && a.expiresHours >= 1 &&
                   a.expiresHours <= qor::kMaxTimestampHours;
            a.expiresHoursGiven = true;
        } else if (arg == L"--timestamp" && allows(L"--timestamp") && hasValue) {
            a.timestampKey = argv[++i];
        } else if (arg == L"--add" && allows(L"--add")) {
            a.add = true;
        } else if (arg == L"--several-signatures" && allows(L"--several-signatures")) {
            a.sign.severalSignatures = true;
        } else if (arg == L"--expires-days" && allows(L"--expires-days") && hasValue) {
            a.ok = (ParseNumber(argv[++i], &number) && number >= 1 && number <= 3650) ||
                   OutOfRange(L"--expires-days takes a whole number of days from 1 to 3650");
            // An accepted value is at most 3650, so the cast to int loses nothing.
            a.sign.expiresDays = static_cast<int>(number);
            a.expiresGiven = true;
        } else if (arg == L"--sequence" && allows(L"--sequence") && hasValue) {
            a.ok = ParseNumber(argv[++i], &number) ||
                   OutOfRange(L"--sequence takes a whole number from 0 to 9999999999999999999");
            // 0 is a sequence one may ask for, so a flag and not the number says whether
            // --sequence was given.
            a.sign.hasSequence = true;
            a.sign.sequence = number;
        } else if (arg.compare(0, 2, L"--") == 0) {
            // Reached by an unknown option, by one this command does not allow and by one whose
            // value is missing. The branch has to stand after the options and before the
            // positional arguments, or a mistyped option would be taken for a folder name.
            a.ok = false;
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

// Signs a channel or, with `add`, adds a signature, and reports the outcome; the sign command and
// a publishing run with --sign both end here. The key files are read first, so a bad timestamp key
// stops the run before the manifest is signed. `options` is a copy, which lets it point at the
// local timestamp key without the caller's options keeping that pointer.
int Sign(qor::SignOptions options, const std::wstring& keyFile, bool add, const Arguments& a) {
    qor::SecretKey key, timestampKey;
    std::wstring error;
    if (!qor::ReadSecretKeyFile(keyFile, &key, &error) ||
        (!a.timestampKey.empty() && !qor::ReadSecretKeyFile(a.timestampKey, &timestampKey, &error))) {
        // A publishing run has left its new indexes staged for a manifest that now will not come,
        // so they are discarded here. The sign command sets no staged files of its own.
        qor::DiscardStagedFiles(options.staged);
        std::fwprintf(stderr, L"qorpub: %ls\n", error.c_str());
        return 1;
    }
    if (!a.timestampKey.empty()) {
        // The pointer is good until this function returns, which covers the SignChannel call
        // below; nothing may hold on to it longer.
        options.timestampKey = &timestampKey;
        options.timestampHours = static_cast<int>(a.expiresHours);
    }
    // AddSignature gets the root, the channel and the key but none of the other options, so wmain
    // refuses --add together with those that would be lost here.
    const qor::SignResult result =
        add ? qor::AddSignature(options.outputRoot, options.channel, key) : qor::SignChannel(options, key);
    if (!result.ok) {
        for (const std::wstring& fault : result.faults)
            std::fwprintf(stderr, L"qorpub: fault: %ls\n", fault.c_str());
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    // %hs takes the narrow strings and %ls the wide ones, and mixing them up garbles the line or
    // reads past the text. The temporary strings behind c_str() live until the call has returned.
    std::fwprintf(stdout,
                  L"qorpub: channel %ls signed: sequence %llu, expires %hs, %u indexes, %u files, key %hs, "
                  L"%u signatures\n",
                  options.channel.c_str(), static_cast<unsigned long long>(result.sequence),
                  qor::FormatUtcTime(result.expires).c_str(), static_cast<unsigned>(result.indexes),
                  static_cast<unsigned>(result.files), qor::PublicKeyText(key.Public()).c_str(),
                  static_cast<unsigned>(result.signatures));
    return 0;
}

// The first path is for the secret key and the second for the public one; the message prints them
// the other way round, so its arguments are not in positional order.
int Keygen(const Arguments& a) {
    if (a.positional.size() != 2) return Usage();
    qor::PublicKey publicKey;
    std::wstring error;
    if (!qor::WriteKeyPairFiles(a.positional[0], a.positional[1], &publicKey, &error)) {
        std::fwprintf(stderr, L"qorpub: %ls\n", error.c_str());
        return 1;
    }
    std::fwprintf(stdout,
                  L"qorpub: new release key; public key %hs in %ls, secret key in %ls (keep it offline)\n",
                  qor::PublicKeyText(publicKey).c_str(), a.positional[1].c_str(), a.positional[0].c_str());
    return 0;
}

// The --pubkey keys and a --threshold they can meet; false after saying what is wrong.
bool ReadKeyArguments(const Arguments& a, std::vector<qor::PublicKey>* keys) {
    // The whole list is read before the threshold is looked at, and the first text that is refused
    // ends it. On false the callers return 2 without the usage, since the reason is already on
    // stderr.
    for (const std::wstring& text : a.pubkeys) {
        qor::PublicKey key;
        if (!qor::ReadPublicKeyArgument(text, &key)) {
            std::fwprintf(stderr, L"qorpub: --pubkey is neither a public key nor a file holding one: %ls\n",
                          text.c_str());
            return false;
        }
        keys->push_back(key);
    }
    // Distinct keys are counted, because one key given twice is still one signer: the same
    // --pubkey twice with --threshold 2 counts as 1 and is refused. A threshold of 1 skips the
    // test, so that verify without --pubkey, and keyset when it adds a signature, get through with
    // no keys.
    if (a.threshold > 1 && a.threshold > qor::DistinctKeys(*keys).size()) {
        std::fwprintf(stderr, L"qorpub: --threshold %llu needs as many --pubkey keys\n",
                      static_cast<unsigned long long>(a.threshold));
        return false;
    }
    return true;
}

// A dry run takes the same path as a real one: the flag goes to PruneChannel, and here it changes
// no more than the wording.
int Prune(const Arguments& a) {
    if (a.positional.size() != 2 || !a.keep) return Usage();
    const qor::PruneResult result = qor::PruneChannel(a.positional[0], a.positional[1], a.keep, a.dryRun);
    // Listed before ok is looked at, so a run that failed still shows the paths it reported.
    for (const std::string& path : result.removed)
        std::fwprintf(stdout, L"qorpub: %ls %ls\n", a.dryRun ? L"would remove" : L"removed",
                      qor::FromUtf8(path).c_str());
    if (!result.ok) {
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"qorpub: %u streams and patches %ls, %llu bytes %ls\n",
                  static_cast<unsigned>(result.removed.size()), a.dryRun ? L"would go" : L"removed",
                  static_cast<unsigned long long>(result.bytes), a.dryRun ? L"to free" : L"freed");
    return 0;
}

// Prints what VerifyChannel reports and turns it into the exit code: 0 without faults, 1 with any,
// 2 for a bad command line. Leaving out --pubkey is allowed; the signers shown are then those the
// manifest itself names, which does not tell whether they are the release keys.
int Verify(const Arguments& a) {
    if (a.positional.size() != 2) return Usage();
    std::vector<qor::PublicKey> keys;
    if (!ReadKeyArguments(a, &keys)) return 2;
    // Counted as for the threshold: the same key given twice is reported as 1 given key.
    const size_t given = qor::DistinctKeys(keys).size();
    const qor::VerifyReport report =
        qor::VerifyChannel(a.positional[0], a.positional[1], keys, static_cast<unsigned>(a.threshold));
    // Shown even when faults follow, so these lines do not mean that the channel passed; the last
    // line and the exit code tell that.
    if (report.hasManifest) {
        const qor::SignedManifest& signedManifest = report.manifest;
        const qor::ChannelManifest& m = signedManifest.manifest;
        std::fwprintf(
            stdout,
            L"qorpub: manifest of %hs: format %d, sequence %llu, expires %hs, %u indexes, %u files, "
            L"%u signature lines\n",
            m.channel.c_str(), m.format, static_cast<unsigned long long>(m.sequence),
            qor::FormatUtcTime(m.expires).c_str(), static_cast<unsigned>(m.indexes.size()),
            static_cast<unsigned>(m.files.size()), static_cast<unsigned>(signedManifest.signatures.size()));
        if (report.pinned)
            std::fwprintf(stdout, L"qorpub: signed by %u of the %u given keys (threshold %llu)\n",
                          static_cast<unsigned>(signedManifest.signers.size()), static_cast<unsigned>(given),
                          static_cast<unsigned long long>(a.threshold));
        else
            std::fwprintf(stdout,
                          L"qorpub: signed by %u keys as the manifest names them (give --pubkey to check "
                          L"the release keys)\n",
                          static_cast<unsigned>(signedManifest.signers.size()));
        for (const qor::PublicKey& key : signedManifest.signers)
            std::fwprintf(stdout, L"qorpub: signed by key %hs\n", qor::PublicKeyText(key).c_str());
    }
    // This list is for information: the exit code looks at the faults alone.
    for (const std::string& path : report.unnamed)
        std::fwprintf(stdout, L"qorpub: named by nothing: %ls\n", qor::FromUtf8(path).c_str());
    for (const std::wstring& fault : report.faults)
        std::fwprintf(stdout, L"qorpub: fault: %ls\n", fault.c_str());
    std::fwprintf(stdout, L"qorpub: %ls\n", report.faults.empty() ? L"verified" : L"NOT verified");
    return report.faults.empty() ? 0 : 1;
}

// keyset [--pubkey KEY]... [--threshold K] <secret key file> <output> <version>
int KeySetCommand(const Arguments& a) {
    uint64_t version = 0;
    std::vector<qor::PublicKey> keys;
    // Version 0 is refused along with texts that are not numbers, so "0" and "v2" both bring up
    // the usage.
    if (a.positional.size() != 3 || !ParseNumber(a.positional[2].c_str(), &version) || version == 0)
        return Usage();
    if (!ReadKeyArguments(a, &keys)) return 2;
    qor::SecretKey key;
    std::wstring error;
    if (!qor::ReadSecretKeyFile(a.positional[0], &key, &error)) {
        std::fwprintf(stderr, L"qorpub: %ls\n", error.c_str());
        return 1;
    }
    qor::KeySet set;
    set.version = version;
    set.threshold = static_cast<unsigned>(a.threshold);
    set.keys = keys;
    // Without --pubkey a null set is passed, which asks for the key's signature on the set already
    // there; with keys the new set goes in. A --threshold above 1 cannot get lost in the null
    // case, as ReadKeyArguments refuses it when no keys are given.
    const qor::KeySetSignResult result =
        qor::SignKeySet(a.positional[1], keys.empty() ? nullptr : &set, version, key);
    if (!result.ok) {
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"qorpub: key set version %llu signed by key %hs, %u signatures\n",
                  static_cast<unsigned long long>(version), qor::PublicKeyText(key.Public()).c_str(),
                  static_cast<unsigned>(result.signatures));
    return 0;
}

// verify-keysets --pubkey KEY... [--threshold K] <output>: the chain from the set clients pin.
int VerifyKeySets(const Arguments& a) {
    // The set the chain starts from: its keys and threshold come from the command line, and its
    // version keeps the default.
    qor::KeySet root;
    if (a.positional.size() != 1 || a.pubkeys.empty()) return Usage();
    if (!ReadKeyArguments(a, &root.keys)) return 2;
    root.threshold = static_cast<unsigned>(a.threshold);
    const qor::KeySetChainReport report = qor::VerifyKeySetChain(a.positional[0], root);
    for (uint64_t version : report.taken)
        std::fwprintf(stdout, L"qorpub: key set version %llu is taken\n",
                      static_cast<unsigned long long>(version));
    for (const std::wstring& fault : report.faults)
        std::fwprintf(stdout, L"qorpub: fault: %ls\n", fault.c_str());
    // A hint and not a verdict: it is printed apart from the faults, and the exit code goes by
    // those.
    if (report.newestMissing)
        std::fwprintf(stdout,
                      L"qorpub: no keyset.sig beside them: clients ask for the next version on every run "
                      L"(copy the highest keyset<N>.sig to keyset.sig)\n");
    // Printed with or without faults, so a chain that fails also shows the version clients get to.
    std::fwprintf(stdout, L"qorpub: clients reach version %llu: threshold %u of %u keys\n",
                  static_cast<unsigned long long>(report.reached.version), report.reached.threshold,
                  static_cast<unsigned>(report.reached.keys.size()));
    for (const qor::PublicKey& key : report.reached.keys)
        std::fwprintf(stdout, L"qorpub: key %hs\n", qor::PublicKeyText(key).c_str());
    std::fwprintf(stdout, L"qorpub: %ls\n", report.faults.empty() ? L"verified" : L"NOT verified");
    return report.faults.empty() ? 0 : 1;
}

// The key file comes first, then the output folder and the channel, as for sign. Without
// --expires-hours the hours still hold qor::kDefaultTimestampHours. The sequence printed is the
// manifest's, not a count of timestamps.
int Timestamp(const Arguments& a) {
    if (a.positional.size() != 3) return Usage();
    qor::SecretKey key;
    std::wstring error;
    if (!qor::ReadSecretKeyFile(a.positional[0], &key, &error)) {
        std::fwprintf(stderr, L"qorpub: %ls\n", error.c_str());
        return 1;
    }
    const qor::TimestampResult result =
        qor::TimestampChannel(a.positional[1], a.positional[2], key, static_cast<int>(a.expiresHours));
    if (!result.ok) {
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"qorpub: channel %ls timestamped: manifest sequence %llu, expires %hs, key %hs\n",
                  a.positional[2].c_str(), static_cast<unsigned long long>(result.sequence),
                  qor::FormatUtcTime(result.expires).c_str(), qor::PublicKeyText(key.Public()).c_str());
    return 0;
}

}  // namespace

// Picks the command by the first argument and gives it its own list of options. Anything else in
// that place, an option or a source folder, starts a publishing run, which therefore parses from
// argv[1] and the commands from argv[2]. A source folder called "verify" is taken for the command;
// written as ".\verify" it is a folder again.
int wmain(int argc, wchar_t** argv) {
    // Paths in any language reach the console or a pipe whole, as UTF-8.
    _setmode(_fileno(stdout), _O_U8TEXT);
    // In this mode the streams take wide output, and the narrow printf family must not be used on
    // them; a new message has to go through fwprintf as well, with %hs for narrow text.
    _setmode(_fileno(stderr), _O_U8TEXT);
    // Without arguments the command is empty and falls through to publishing, where the missing
    // positional arguments bring up the usage.
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"keygen") {
        // With an empty list any argument that starts with "--" is refused, so a mistyped option
        // cannot become the name of a key file.
        const Arguments a = Parse(argc, argv, 2, {});
        return a.ok ? Keygen(a) : Usage();
    }
    if (command == L"verify") {
        const Arguments a = Parse(argc, argv, 2, {L"--pubkey", L"--threshold"});
        return a.ok ? Verify(a) : Usage();
    }
    if (command == L"keyset") {
        const Arguments a = Parse(argc, argv, 2, {L"--pubkey", L"--threshold"});
        return a.ok ? KeySetCommand(a) : Usage();
    }
    if (command == L"verify-keysets") {
        const Arguments a = Parse(argc, argv, 2, {L"--pubkey", L"--threshold"});
        return a.ok ? VerifyKeySets(a) : Usage();
    }
    if (command == L"timestamp") {
        const Arguments a = Parse(argc, argv, 2, {L"--expires-hours"});
        return a.ok ? Timestamp(a) : Usage();
    }
    if (command == L"prune") {
        const Arguments a = Parse(argc, argv, 2, {L"--keep", L"--dry-run"});
        return a.ok ? Prune(a) : Usage();
    }
    if (command == L"sign") {
        Arguments a = Parse(argc, argv, 2,
                            {L"--expires-days", L"--sequence", L"--several-signatures", L"--add",
                             L"--timestamp", L"--expires-hours"});
        // --add keeps the signed text (and so the timestamp naming it): nothing that would change
        // it goes with it.
        if (!a.ok || a.positional.size() != 3 ||
            (a.add &&
             (a.expiresGiven || a.sign.hasSequence || a.sign.severalSignatures || !a.timestampKey.empty())) ||
            (a.timestampKey.empty() && a.expiresHoursGiven))
            return Usage();
        // The key file is positional[0] here, while publishing takes it from --sign; Sign gets it
        // as an argument of its own so that both can call it.
        a.sign.outputRoot = a.positional[1];
        a.sign.channel = a.positional[2];
        return Sign(a.sign, a.positional[0], a.add, a);
    }

    Arguments a = Parse(
        argc, argv, 1,
        {L"--split", L"--strict", L"--no-patches", L"--max-file-mb", L"--previous", L"--sign",
         L"--expires-days", L"--sequence", L"--several-signatures", L"--timestamp", L"--expires-hours"});
    // Options that shape a signature are refused without --sign, or a run meant to be signed would
    // publish unsigned. --expires-hours needs --timestamp, which in turn needs --sign.
    if (!a.ok || a.positional.size() != 3 ||
        (a.signKey.empty() &&
         (a.expiresGiven || a.sign.hasSequence || a.sign.severalSignatures || !a.timestampKey.empty())) ||
        (a.timestampKey.empty() && a.expiresHoursGiven))
        return Usage();
    qor::PublishOptions options;
    options.sourceFolder = a.positional[0];
    options.channel = a.positional[1];
    options.outputRoot = a.positional[2];
    options.splitFolders = a.split;
    options.previous = a.previous;
    options.maxFileBytes = a.maxFileBytes;
    // Signed, the new indexes go in place only together with their manifest.
    options.holdIndexes = !a.signKey.empty();
    options.strict = a.strict;
    options.patches = !a.noPatches;
    options.progress = [](size_t done, size_t total, uint64_t bytes) {
        std::fwprintf(stdout, L"qorpub: %u of %u files, %llu bytes\n", static_cast<unsigned>(done),
                      static_cast<unsigned>(total), static_cast<unsigned long long>(bytes));
        // Output to a pipe or a file is buffered, so without the flush the progress would arrive
        // in blocks, perhaps as late as the end of the run.
        std::fflush(stdout);
    };
    // A key that cannot be read stops the run before anything is published.
    if (!a.signKey.empty()) {
        // Read just to see whether they can be: both keys are dropped with this block, and Sign
        // reads the files again after publishing. If one has gone by then, Sign discards the
        // staged indexes.
        qor::SecretKey probe, timestampProbe;
        std::wstring error;
        if (!qor::ReadSecretKeyFile(a.signKey, &probe, &error) ||
            (!a.timestampKey.empty() && !qor::ReadSecretKeyFile(a.timestampKey, &timestampProbe, &error))) {
            std::fwprintf(stderr, L"qorpub: %ls\n", error.c_str());
            return 1;
        }
    }
    qor::PublishResult result = qor::PublishChannel(options);
    // Warnings come before ok is looked at, since files may have been left out of a run that
    // succeeds as well as of one that fails.
    for (const std::wstring& warning : result.warnings)
        std::fwprintf(stderr, L"qorpub: warning: %ls\n", warning.c_str());
    if (!result.ok) {
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"qorpub: channel %ls: %u files, %u indexes\n", options.channel.c_str(),
                  static_cast<unsigned>(result.files), static_cast<unsigned>(result.indexes));
    // Without an earlier release there is nothing to patch against, so the line is left out.
    if (result.earlierReleases)
        std::fwprintf(
            stdout, L"qorpub: %u patches against %u earlier releases: %llu bytes for %llu of full files\n",
            static_cast<unsigned>(result.patches.patches), static_cast<unsigned>(result.earlierReleases),
            static_cast<unsigned long long>(result.patches.patchBytes),
            static_cast<unsigned long long>(result.patches.patchedFullBytes));
    // Here holdIndexes was false, so no indexes wait for a manifest and the run is complete.
    if (a.signKey.empty()) return 0;
    // The root and the channel have to be those just published, because result.staged belongs to
    // them: signing is what puts the held indexes in place.
    a.sign.outputRoot = options.outputRoot;
    a.sign.channel = options.channel;
    a.sign.staged = result.staged;
    // --add is not among the options of a publishing run, so `add` is false in any case: a new
    // release needs a new manifest, not one more signature on the old one.
    return Sign(a.sign, a.signKey, false, a);
}
