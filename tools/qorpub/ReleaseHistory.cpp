/*
 * Keeps one numbered text record per published release and reads them back newest first. Load must
 * run before Append, as it finds the highest number in use and the newest release to compare with.
 * RecordBytes and ParseRecord are the two directions of one format and must change together.
 */
#include "tools/qorpub/ReleaseHistory.h"

#include <windows.h>

#include <algorithm>

#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"
#include "transfer/PathFolders.h"

namespace qor {
namespace {

// 64 MiB, the most of a record that is read into memory.
constexpr size_t kMaxRecordBytes = 64u << 20;

// "release-000123.txt" -> 123; 0 for any other name.
unsigned RecordNumber(const std::wstring& name) {
    // 18 is 8 for "release-", 6 digits and 4 for ".txt".
    if (name.size() != 18 || name.compare(0, 8, L"release-") != 0 || name.compare(14, 4, L".txt") != 0)
        return 0;
    unsigned n = 0;
    for (size_t i = 8; i < 14; ++i) {
        if (name[i] < L'0' || name[i] > L'9') return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    return n;
}

// Splits at line feeds; the last line may lack one. A line without a tab or with nothing after it,
// even a blank line, refuses the record, and `release` may then be partly filled.
bool ParseRecord(const std::string& bytes, RecordedRelease* release) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size()) return false;
        // A leading tab means an empty local path, which marks a patch: "\ta/b" is the patch a/b.
        if (tab == 0)
            release->patches.insert(line.substr(1));
        else
            release->streams[FromUtf8(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return true;
}

// The map and the set are ordered, so equal releases give equal bytes, which Append relies on.
std::string RecordBytes(const RecordedRelease& release) {
    std::string text;
    for (const auto& file : release.streams) text += ToUtf8(file.first) + "\t" + file.second + "\n";
    for (const std::string& patch : release.patches) text += "\t" + patch + "\n";
    return text;
}

}  // namespace

ReleaseHistory::ReleaseHistory(const std::wstring& outputRoot, const std::wstring& channel) {
    std::wstring out = LocalSeparators(outputRoot);
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    folder_ = out + L"qorpub-history\\" + channel + L"\\";
}

bool ReleaseHistory::Load(std::wstring* error) {
    releases_.clear();
    std::vector<unsigned> numbers;
    WIN32_FIND_DATAW found;
    UniqueFind find(::FindFirstFileW((folder_ + L"release-*.txt").c_str(), &found));
    if (find) {
        do {
            const unsigned n = RecordNumber(found.cFileName);
            // The wildcard also matches names such as release-x.txt; those give 0 and are left
            // out, as is number 0 itself.
            if (n && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) numbers.push_back(n);
        } while (::FindNextFileW(find.Get(), &found));
    }
    // Sorting through reverse iterators puts the highest number first.
    std::sort(numbers.rbegin(), numbers.rend());
    newestNumber_ = numbers.empty() ? 0 : numbers.front();
    for (unsigned n : numbers) {
        const std::wstring path = folder_ + FormatText(L"release-%06u.txt", n);
        std::string bytes;
        RecordedRelease release;
        if (!ReadWholeFile(path, kMaxRecordBytes, &bytes) || !ParseRecord(bytes, &release)) {
            *error = L"not a release record of qorpub (move it away): " + path;
            // One bad record fails the whole load.
            return false;
        }
        releases_.push_back(std::move(release));
    }
    return true;
}

bool ReleaseHistory::Append(const RecordedRelease& release, std::wstring* error) {
    // Only the newest record counts: going back to an older release is recorded anew.
    if (!releases_.empty() && RecordBytes(releases_.front()) == RecordBytes(release)) return true;
    // Number 1000000 would need seven digits, a name RecordNumber does not accept.
    if (newestNumber_ >= 999999) {
        *error = L"the release history is full: " + folder_;
        return false;
    }
    const std::wstring path = folder_ + FormatText(L"release-%06u.txt", newestNumber_ + 1);
    if (!CreatePathFolders(path) || !WriteFileReplacing(path, RecordBytes(release))) {
        *error = L"cannot write the release record " + path;
        return false;
    }
    // Number and list change only after the record is written, so a failed Append leaves both as
    // they were.
    ++newestNumber_;
    releases_.insert(releases_.begin(), release);
    return true;
}

}  // namespace qor
