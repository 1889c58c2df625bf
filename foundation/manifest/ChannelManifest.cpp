/*
 * Builds, signs, splits, parses and checks the text manifest of a channel. Writing goes from
 * ManifestBody through a signature over those exact bytes to one more line after "end". Reading
 * runs the other way: SplitSignedText cuts the bytes into body and signature lines, and ParseBody
 * turns the body into a ChannelManifest. CheckSignedManifest puts VerifiedSigners between the two,
 * so unsigned text never reaches the body parser. No state is kept between calls: keys, clock and
 * last accepted sequence come in with the expectation, and results go out only through the
 * pointers.
 */
#include "foundation/manifest/ChannelManifest.h"

#include <windows.h>

#include <cstdio>

#include "platform/AsciiFold.h"

namespace qor {
namespace {

// Ends in a blank: the format number follows it directly, both when ManifestBody writes and when
// ParseBody compares.
constexpr char kFirstLine[] = "qor-manifest ";
constexpr char kEndLine[] = "end\n";
constexpr char kSignaturePrefix[] = "signature ed25519 ";
constexpr size_t kMaxChannelBytes = 255;
constexpr size_t kMaxPathBytes = 1024;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the end. 1970-01-01 becomes year 1969 here, with era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, over the same 400-year eras of 146097 days. Day 0 becomes 719468, era
// 4 and doe 135080, then yoe 369, doy 306 and mp 10, which is January 1; the last line adds one
// year for January and February, giving 1970.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365; without these corrections the last
    // days of a long era would land in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Reads exactly `count` digits and, unlike ParseManifestNumber, accepts leading zeros, as "03" for
// a month needs. `value` is written only on success.
bool Digits(const std::string& text, size_t at, size_t count, unsigned* value) {
    if (at + count > text.size()) return false;
    unsigned v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
    }
    *value = v;
    return true;
}

}  // namespace

bool ParseManifestNumber(const std::string& text, uint64_t* value) {
    // UINT64_MAX has 20 digits, so longer text cannot fit. "0" passes but "01" does not, which
    // leaves one spelling for each number.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With v at
        // 1844674407370955161 a last digit of 5 still fits and gives UINT64_MAX, while 6 lowers
        // the limit to ...160 and is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

namespace {

bool IsUtf8(const std::string& text) {
    // Empty text is answered first because MultiByteToWideChar fails on a length of zero. With no
    // output buffer the call only measures, and the flag makes it return 0 on an invalid sequence.
    return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0) > 0;
}

bool HasControl(const std::string& text) {
    // The bytes must be unsigned: as a signed char, every UTF-8 byte from 0x80 up would be
    // negative and count as a control character.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsChannelName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxChannelBytes && !HasControl(name) &&
           name.find_first_of(" /\\") == std::string::npos && IsUtf8(name);
}

// A relative path below the channel folder: "/" between non-empty parts, none of them "." or "..",
// no backslash, no blank at either end.
bool IsItemPath(const std::string& path) {
    // The limit counts UTF-8 bytes, not characters. Refusing control characters also keeps tabs
    // and carriage returns out of paths.
    if (path.empty() || path.size() > kMaxPathBytes || HasControl(path) || !IsUtf8(path)) return false;
    if (path.front() == ' ' || path.back() == ' ' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty part covers three cases at once: a leading "/", a trailing "/" and "//" in the
        // middle. "a/../b" is refused at its second part.
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// "<word> <value>" with exactly one blank.
bool Field(const std::string& line, const char* word, std::string* value) {
    // The blank belongs to the prefix, so "indexes ..." does not match "index". A second blank
    // stays in the value, where the value's own parser refuses it: "sequence  5" yields " 5",
    // which is no manifest number.
    const std::string prefix = std::string(word) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    *value = line.substr(prefix.size());
    return true;
}

// Returns false so that a caller can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

std::string LineName(size_t number) { return "line " + std::to_string(number) + ": "; }

// Only the first two blanks separate fields, so a path may contain blanks: "<hash> 12 my file.dat"
// gives size 12 and path "my file.dat". `path` and `item` may be partly filled when this returns
// false.
bool ParseItem(const std::string& rest, std::string* path, ManifestItem* item) {
    const size_t a = rest.find(' ');
    if (a == std::string::npos) return false;
    const size_t b = rest.find(' ', a + 1);
    if (b == std::string::npos) return false;
    return ParseSha256Hex(rest.substr(0, a), &item->sha256) &&
           ParseManifestNumber(rest.substr(a + 1, b - a - 1), &item->size) &&
           IsItemPath(*path = rest.substr(b + 1));
}

// Header lines have fixed positions, so order matters as much as content. The result is collected
// in a local and copied to `out` at the end, leaving `out` untouched on failure.
bool ParseBody(const std::string& body, ChannelManifest* out, std::string* error) {
    // The body is lines ending in LF; its last line is "end".
    std::vector<std::string> lines;
    if (!SplitTextLines(body, &lines, error)) return false;
    // Five header lines and "end" make the minimum of six; the fixed indexes 0 to 4 below depend
    // on it. A manifest listing no items is valid.
    if (lines.size() < 6) return Fail(error, "the text is too short");
    ChannelManifest m;
    if (lines[0] == std::string(kFirstLine) + "2") {
        m.format = kSeveralSignaturesFormat;
    } else if (lines[0] != std::string(kFirstLine) + "1") {
        return Fail(error, "line 1: not \"qor-manifest 1\" or \"qor-manifest 2\"");
    }
    std::string value;
    if (!Field(lines[1], "channel", &m.channel) || !IsChannelName(m.channel))
        return Fail(error, LineName(2) + "expected \"channel <name>\"");
    if (!Field(lines[2], "sequence", &value) || !ParseManifestNumber(value, &m.sequence))
        return Fail(error, LineName(3) + "expected \"sequence <number>\"");
    if (!Field(lines[3], "published", &value) || !ParseUtcTime(value, &m.published))
        return Fail(error, LineName(4) + "expected \"published <YYYY-MM-DDTHH:MM:SSZ>\"");
    // The cast keeps its value because ParseUtcTime refuses years before 1970. The margin is
    // 31622400 seconds: published at 1000, sequence 31623400 is the highest allowed.
    if (m.sequence > static_cast<uint64_t>(m.published) + kSequenceMarginSeconds)
        return Fail(error, LineName(3) + "the sequence is more than 366 days ahead of the publishing time");
    if (!Field(lines[4], "expires", &value) || !ParseUtcTime(value, &m.expires))
        return Fail(error, LineName(5) + "expected \"expires <YYYY-MM-DDTHH:MM:SSZ>\"");
    if (m.expires <= m.published) return Fail(error, LineName(5) + "expires before it was published");
    // Stops before the last line, which is checked after the loop. An "end" any earlier matches
    // neither word and fails here.
    for (size_t i = 5; i + 1 < lines.size(); ++i) {
        std::map<std::string, ManifestItem>* into = nullptr;
        if (Field(lines[i], "index", &value)) {
            into = &m.indexes;
        } else if (Field(lines[i], "file", &value)) {
            into = &m.files;
        } else {
            return Fail(error, LineName(i + 1) + "expected \"index\", \"file\" or \"end\"");
        }
        std::string path;
        ManifestItem item;
        if (!ParseItem(value, &path, &item))
            return Fail(error, LineName(i + 1) + "expected \"<sha-256> <size> <path>\"");
        // emplace leaves an existing entry alone and reports it, so a repeated path is an error
        // and not a silent replacement. Indexes and files are separate maps: one path may stand
        // once in each.
        if (!into->emplace(path, item).second)
            return Fail(error, LineName(i + 1) + "a path listed twice: " + path);
    }
    if (lines.back() != "end") return Fail(error, "the last line of the signed text is not \"end\"");
    *out = m;
    return true;
}

bool SplitSignature(const std::string& bytes, SignedManifest* out, std::string* error) {
    if (!SplitSignedText(bytes, &out->body, &out->signatures, error)) return false;
    // front() needs a non-empty list, which SplitSignedText ensures when it succeeds. At this
    // stage the key is only what the line claims.
    out->signer = out->signatures.front().key;
    return true;
}

// A text in the format of one signature holds exactly one.
bool ParseSignedBody(SignedManifest* parsed, std::string* error) {
    if (!ParseBody(parsed->body, &parsed->manifest, error)) return false;
    // The format is known only after the body is parsed, so the number of signatures cannot be
    // judged while splitting.
    if (parsed->manifest.format == kSingleSignatureFormat && parsed->signatures.size() != 1)
        return Fail(error, "a second signature line in a manifest of format 1");
    return true;
}

std::string SignatureLine(const PublicKey& key, const Signature& signature) {
    return kSignaturePrefix + PublicKeyText(key) + " " + SignatureText(signature) + "\n";
}

}  // namespace

// Empty text succeeds with no lines. On failure `lines` keeps those found so far: "a\nb" leaves
// "a" and returns false.
bool SplitTextLines(const std::string& text, std::vector<std::string>* lines, std::string* error) {
    lines->clear();
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return Fail(error, "the text does not end with a line end");
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool SplitSignedText(const std::string& bytes, std::string* body, std::vector<ManifestSignature>* signatures,
                     std::string* error) {
    // The line feed in front makes "end" match as a whole line, not as the tail of a path. The
    // search runs from the back, so the body reaches to the last such line.
    const size_t endLine = bytes.rfind(std::string("\n") + kEndLine);
    if (endLine == std::string::npos) return Fail(error, "no \"end\" line");
    // The 1 steps over that leading line feed and sizeof - 1 drops the terminating zero. For
    // "a\nend\n" the match is at 1 and the body size is 1 + 1 + 4 = 6, the whole text.
    const size_t bodySize = endLine + 1 + (sizeof kEndLine - 1);
    const size_t prefix = sizeof kSignaturePrefix - 1;
    std::vector<ManifestSignature> lines;
    // With no signature read yet the loop runs even at the end of the bytes, so a file that stops
    // after "end" fails instead of passing with an empty list. Trailing bytes that form no
    // signature line fail as well.
    for (size_t at = bodySize; at < bytes.size() || lines.empty();) {
        const size_t lineEnd = bytes.find('\n', at);
        if (lineEnd == std::string::npos || bytes.compare(at, prefix, kSignaturePrefix) != 0)
            return Fail(error, "the line after \"end\" is not \"signature ed25519 <key> <signature>\"");
        if (lines.size() == kMaxManifestSignatures)
            return Fail(error, "more than " + std::to_string(kMaxManifestSignatures) + " signature lines");
        const std::string fields = bytes.substr(at + prefix, lineEnd - at - prefix);
        const size_t blank = fields.find(' ');
        ManifestSignature line;
        if (blank == std::string::npos || !ParsePublicKeyText(fields.substr(0, blank), &line.key) ||
            !ParseSignatureText(fields.substr(blank + 1), &line.signature))
            return Fail(error, "a signature line does not hold a key and a signature in base64");
        lines.push_back(line);
        at = lineEnd + 1;
    }
    *signatures = lines;
    *body = bytes.substr(0, bodySize);
    return true;
}

std::wstring ManifestFileName(const std::wstring& channel) { return L"index" + channel + L".sig"; }

std::string ManifestBody(const ChannelManifest& m) {
    // The maps iterate in path order, so equal manifests give equal bytes and hence the same
    // signed text.
    std::string text = kFirstLine + std::to_string(m.format) + "\n";
    text += "channel " + m.channel + "\n";
    text += "sequence " + std::to_string(m.sequence) + "\n";
    text += "published " + FormatUtcTime(m.published) + "\n";
    text += "expires " + FormatUtcTime(m.expires) + "\n";
    auto items = [&](const char* word, const std::map<std::string, ManifestItem>& list) {
        for (const auto& item : list)
            text += std::string(word) + " " + Sha256Hex(item.second.sha256) + " " +
                    std::to_string(item.second.size) + " " + item.first + "\n";
    };
    items("index", m.indexes);
    items("file", m.files);
    return text + kEndLine;
}

bool WriteSignedManifest(const ChannelManifest& manifest, const SecretKey& key, std::string* bytes) {
    const std::string body = ManifestBody(manifest);
    Signature signature{};
    if (!SignBytes(key, body, &signature)) return false;
    *bytes = body + SignatureLine(key.Public(), signature);
    return true;
}

// `parsed` must come from `bytes`: the signature covers parsed.body, while the new line is
// appended to `bytes`. Earlier signatures stay valid because the body does not change.
// ParseSignedBody accepts the added line only in format 2.
bool AddManifestSignature(const std::string& bytes, const SignedManifest& parsed, const SecretKey& key,
                          std::string* out) {
    Signature signature{};
    if (!SignBytes(key, parsed.body, &signature)) return false;
    *out = bytes + SignatureLine(key.Public(), signature);
    return true;
}

std::vector<PublicKey> VerifiedSigners(const SignedManifest& manifest, const std::vector<PublicKey>& keys) {
    const std::vector<PublicKey> distinct = DistinctKeys(keys);
    // The key a line names is tried first; a line naming no pinned key is tried with every key
    // not yet counted, as a single signature always was. At most lines times keys checks.
    std::vector<PublicKey> signers;
    std::vector<bool> counted(distinct.size(), false);
    for (const ManifestSignature& line : manifest.signatures) {
        // distinct.size() stands for "names no known key"; pass 0 then falls out of range and is
        // skipped.
        size_t named = distinct.size();
        for (size_t i = 0; i < distinct.size(); ++i)
            if (distinct[i] == line.key) named = i;
        for (size_t pass = 0; pass <= distinct.size(); ++pass) {
            // Pass 0 tries the named key and later passes walk the list from its start. With three
            // keys and key 2 named, the order is 2, 0, 1.
            const size_t i = pass == 0 ? named : pass - 1;
            if (i >= distinct.size() || counted[i] || (pass > 0 && i == named)) continue;
            if (VerifyBytes(distinct[i], manifest.body, line.signature)) {
                // A counted key is not tried again, so repeating a signature line cannot raise the
                // count toward the threshold. The break lets each line add one signer at most.
                counted[i] = true;
                signers.push_back(distinct[i]);
                break;
            }
        }
    }
    return signers;
}

// Leaves `signers` empty, and `signer` is the key the first line claims, so success says nothing
// about who signed.
bool ParseSignedManifest(const std::string& bytes, SignedManifest* out, std::string* error) {
    SignedManifest parsed;
    if (!SplitSignature(bytes, &parsed, error) || !ParseSignedBody(&parsed, error)) return false;
    *out = parsed;
    return true;
}

ManifestVerdict CheckSignedManifest(const std::string& bytes, const ManifestExpectation& expect,
                                    SignedManifest* out, std::string* why) {
    SignedManifest parsed;
    if (!SplitSignature(bytes, &parsed, why)) return ManifestVerdict::kUnsigned;
    parsed.signers = VerifiedSigners(parsed, expect.keys);
    // Tested apart from the threshold, so even a threshold of 0 needs one verified signature.
    if (parsed.signers.empty()) {
        if (why) *why = "the signature does not verify with any configured key";
        return ManifestVerdict::kUnsigned;
    }
    if (parsed.signers.size() < expect.threshold) {
        if (out) *out = parsed;  // who did sign, for the caller's own words
        if (why)
            *why = "signed by " + std::to_string(parsed.signers.size()) + " of the configured keys, " +
                   std::to_string(expect.threshold) + " needed";
        return ManifestVerdict::kUnsigned;
    }
    // Replaces the key claimed by the first line with one that did verify.
    parsed.signer = parsed.signers.front();
    if (!ParseSignedBody(&parsed, why)) return ManifestVerdict::kUnsigned;
    const ChannelManifest& m = parsed.manifest;
    if (!AsciiFoldEqual(m.channel, expect.channel)) {
        if (why) *why = "signed for channel " + m.channel;
        return ManifestVerdict::kWrongChannel;
    }
    // The expiry second itself already counts as expired.
    if (expect.now >= m.expires) {
        if (why) *why = "expired at " + FormatUtcTime(m.expires);
        return ManifestVerdict::kExpired;
    }
    // An equal sequence passes, so the manifest accepted last can be checked again.
    if (expect.hasLastSequence && m.sequence < expect.lastSequence) {
        if (why)
            *why = "sequence " + std::to_string(m.sequence) + " is older than " +
                   std::to_string(expect.lastSequence);
        return ManifestVerdict::kRollback;
    }
    if (out) *out = parsed;
    return ManifestVerdict::kAccepted;
}

std::string FormatUtcTime(int64_t seconds) {
    // Rounds down for times before 1970 too, keeping `rest` within 0 to 86399. For -1 the day is
    // -1 and the rest 86399, which prints 1969-12-31T23:59:59Z.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y), m, d,
                  static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                  static_cast<unsigned>(rest % 60));
    return text;
}

bool ParseUtcTime(const std::string& text, int64_t* seconds) {
    unsigned y, mo, d, h, mi, s;
    // The length is tested first; the fixed positions used here and below rely on it.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return false;
    if (!Digits(text, 0, 4, &y) || !Digits(text, 5, 2, &mo) || !Digits(text, 8, 2, &d) ||
        !Digits(text, 11, 2, &h) || !Digits(text, 14, 2, &mi) || !Digits(text, 17, 2, &s))
        return false;
    // Second 60 is refused, so a leap second cannot be written in a manifest.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Runs after the month check, which keeps the table index within 0 to 11. February 29 passes
    // in 2000 and 2024 but not in 2100.
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
    *seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

int64_t UtcNow() {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    // FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC; dividing gives seconds, and the
    // subtraction moves the start to 1970.
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000ull) - 11644473600ll;
}

}  // namespace qor
