/*
 * Walks a channel's tree from its root index as a client would and gathers what it finds in a
 * PublishedTree. ReadIndex unpacks an index, then either recurses into its sub-indexes or hands it
 * to ReadLeaf, which checks the files and patches its entries name. One Walk goes through all
 * these calls; its single scratch file is shared, so what one Unpack leaves must be read before
 * the next. Problems in the tree become fault lines and the walk goes on with the rest, so callers
 * must look at the faults as well as the result.
 */
#include "tools/qorpub/PublishedTree.h"

#include <windows.h>

#include <algorithm>

#include "foundation/ini/IniDocument.h"
#include "index/EntryLocalPath.h"
#include "index/IndexEntryKeys.h"
#include "index/IndexTreeBounds.h"
#include "index/SafeName.h"
#include "platform/AsciiFold.h"
#include "platform/ModulePath.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/ServerNames.h"
#include "transfer/FileCheck.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// A scratch folder of this process below the system's temporary folder, removed when it goes.
class ScratchFolder {
public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        // GetTempPathW gives 0 on failure and the needed length when the buffer is too small; both
        // leave path_ empty and Valid() false.
        if (n == 0 || n > MAX_PATH) return;
        std::wstring folder =
            std::wstring(temp) + L"qorpub-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        // A folder left behind under the same process id is taken over. The name depends on that
        // id alone, so two of these alive at once would share one folder and one file.
        if (::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
            path_ = folder;
    }
    ~ScratchFolder() {
        // With an empty path_, File() would be a bare "unpacked" in the current folder. Otherwise
        // the file goes first, as RemoveDirectoryW takes only an empty folder.
        if (path_.empty()) return;
        ::DeleteFileW(File().c_str());
        ::RemoveDirectoryW(path_.c_str());
    }
    // A copy would remove the folder a second time, under the one still using it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    std::wstring File() const { return path_ + L"unpacked"; }

private:
    std::wstring path_;
};

// State of one walk. `tree` and `staged` are borrowed and must outlive it; `staged` may be null.
struct Walk {
    std::wstring channelFolder;
    ScratchFolder scratch;
    PublishedTree* tree = nullptr;
    const std::map<std::wstring, std::wstring>* staged = nullptr;
    // Sub-index folders already entered, without regard to ASCII case; this ends loops between
    // indexes.
    std::set<std::wstring, AsciiFoldLess> walked;

    void Fault(const std::wstring& text) { tree->faults.push_back(text); }
};

// Turns a server path into the file to read. The staged lookup is an exact match, so its keys must
// be spelled as channelFolder plus the path with backslashes.
std::wstring LocalPath(const Walk& walk, const std::string& path) {
    const std::wstring local = walk.channelFolder + LocalSeparators(FromUtf8(path));
    if (walk.staged) {
        auto staged = walk.staged->find(local);
        if (staged != walk.staged->end()) return staged->second;
    }
    return local;
}

// A file or patch as the client asks for it, in its ANSI code page: false (with a fault naming the
// request) when the server would not find it although the file is present under its UTF-8 name.
bool RequestFound(Walk& walk, const std::string& path, const std::wstring& where) {
    std::wstring served;
    // ASCII is the same in both encodings and passes. In code page 1252 "ä" is the lone byte E4,
    // which is no UTF-8. Bytes can also be valid UTF-8 and spell another name, hence the
    // comparison.
    if (ServedName(path, true, &served) && served == FromUtf8(path)) return true;
    walk.Fault(L"a client asks for " + FromUtf8(RequestPath(path, true)) + L" and the server has " +
               FromUtf8(RequestPath(path, false)) + L" (use server folder names in ASCII): " + where);
    return false;
}

// Unpacks a served file into the scratch file; its check value under `name` must be `expected`
// when one is given. The unpacked content's digest and size land in `content`. Indexes are read
// whole and stay within kMaxUnpackedSize; a file may be as large as a raised client limit allows.
bool Unpack(Walk& walk, const std::string& path, const wchar_t* name, const std::wstring* expected,
            ManifestItem* content, uint64_t maxUnpacked = kMaxUnpackedSize) {
    const std::wstring served = LocalPath(walk, path);
    if (!UnpackFile(served.c_str(), walk.scratch.File().c_str(), maxUnpacked)) {
        walk.Fault(L"does not unpack as a zlib stream (" + std::to_wstring(maxUnpacked >> 20) +
                   L" MiB at most): " + FromUtf8(path));
        return false;
    }
    // Null for the root index, which no other index names. The comparison ignores ASCII case, so
    // hex digits may be in either.
    if (expected) {
        std::wstring check;
        if (!ComputeFileCheck(walk.scratch.File(), name, check) || !AsciiFoldEqual(check, *expected)) {
            walk.Fault(L"unpacks to another check value than its index names: " + FromUtf8(path));
            return false;
        }
    }
    if (!Sha256OfFile(walk.scratch.File(), &content->sha256, &content->size)) {
        walk.Fault(L"cannot read what it unpacks to: " + FromUtf8(path));
        return false;
    }
    return true;
}

// A patch an entry names sits beside its file, served as it is: present, of the size and check
// value the index gives. (What it makes is checked by the client against the entry's own values.)
void ReadPatch(Walk& walk, const std::wstring& serverFolder, const std::wstring& name, const PatchBase& patch,
               const std::wstring& where) {
    const std::string path = ToUtf8(serverFolder + patch.serverName);
    walk.tree->named.insert(path);
    std::string bytes;
    if (!ReadWholeFile(LocalPath(walk, path), kMaxUnpackedSize, &bytes)) {
        walk.Fault(L"missing: patch " + FromUtf8(path) + L", listed by " + where);
        return;
    }
    // Asked only once the file has been read, as the fault text says the server has it.
    if (!RequestFound(walk, path, where)) return;
    // A patch's server name is its check value, computed over the bytes as served but under the
    // name of the entry's file.
    if (bytes.size() != patch.size ||
        !AsciiFoldEqual(ComputeBytesCheck(bytes.data(), bytes.size(), name.c_str()), patch.serverName))
        walk.Fault(L"a patch that is not as its index names it (size or check value): " + FromUtf8(path));
}

// Takes each section but COMMENT as one entry. A refused or missing entry adds a fault and is
// skipped, and the rest are still read.
void ReadLeaf(Walk& walk, ZUIni::Document& index, const std::string& indexPath, const std::wstring& subPath) {
    for (auto it = index.begin(); it != index.end(); ++it) {
        if (it->first == L"COMMENT") continue;
        const IndexEntryKeys keys = ReadIndexEntryKeys(index.Section(it));
        const std::wstring fn = LocalSeparators(keys.fileName);
        const std::wstring& sfn = keys.serverName;
        const std::wstring& rp = keys.serverFolder;
        const std::wstring where = FromUtf8(indexPath) + L" [" + it->first + L"]";
        // Tested before the three are joined into a path that is opened below.
        if (!IsSafeFileName(fn) || !IsSafeRelativeName(rp) || !IsCheckValueText(sfn)) {
            walk.Fault(std::wstring(L"an entry a client refuses (") + EntryKey::kFileName + L", " +
                       EntryKey::kServerFolder + L" or " + EntryKey::kServerName + L"): " + where);
            continue;
        }
        // Joined without adding separators, so subPath and rp must each bring their own.
        const std::string path = ToUtf8(subPath + rp + sfn);
        walk.tree->named.insert(path);
        const std::wstring name = NameOfPath(fn);
        // Comes before the test for content already read, so the patches of a second entry for the
        // same file are checked too.
        for (const PatchBase& patch : keys.patches) ReadPatch(walk, subPath + rp, name, patch, where);
        // Where a client keeps the file.
        std::wstring folder, local;
        const bool placed = EntryLocalPath(keys, &folder, &local);
        // A path in `files` has already unpacked to its check value, so another entry for it only
        // adds its local path. One that failed is not there and is tried again.
        if (walk.tree->files.count(path)) {
            if (placed) walk.tree->locals[local] = path;
            continue;
        }
        uint64_t packedSize = 0;
        // Only presence matters here: it tells a missing file from one that does not unpack.
        if (!FileSizeOf(LocalPath(walk, path), &packedSize)) {
            walk.Fault(L"missing: " + FromUtf8(path) + L", listed by " + where);
            continue;
        }
        if (!RequestFound(walk, path, where)) continue;
        ManifestItem content;
        if (Unpack(walk, path, name.c_str(), &sfn, &content, kLargestFileLimit)) {
            walk.tree->files[path] = content;
            if (placed) walk.tree->locals[local] = path;
        }
    }
}

// `expected` is the check value the parent index gives, null for the root. `depth` is 0 for the
// root and grows by one per level.
void ReadIndex(Walk& walk, const std::wstring& subPath, const std::wstring& fileName,
               const std::wstring* expected, int depth) {
    const std::string path = ToUtf8(subPath + fileName);
    walk.tree->named.insert(path);
    Sha256Digest digest{};
    uint64_t size = 0;
    if (!Sha256OfFile(LocalPath(walk, path), &digest, &size)) {
        walk.Fault(L"missing: index " + FromUtf8(path));
        return;
    }
    // The digest is of the packed file as served, recorded before unpacking, so an index that does
    // not unpack is still listed.
    walk.tree->indexes[path] = ManifestItem{digest, size};
    ManifestItem text;
    if (!Unpack(walk, path, L"index.txt", expected, &text)) return;

    ZUIni::Document index;
    std::string bytes;
    // The text must be in memory before ReadLeaf or a deeper ReadIndex unpacks over the scratch
    // file.
    if (!ReadWholeFile(walk.scratch.File(), kMaxUnpackedSize, &bytes)) {
        walk.Fault(L"cannot read index " + FromUtf8(path));
        return;
    }
    index.Parse(bytes.data(), bytes.size());
    unsigned long count = 0;
    if (index.HasSection(L"info")) {
        ZUIni::SectionHandle info = index.Section(L"info");
        if (info.HasKey(L"c")) count = info.Key(L"c").GetNumber();
    }
    // No info section, no c key or a count of 0 all mean a leaf.
    if (count == 0) {
        ReadLeaf(walk, index, path, subPath);
        return;
    }
    // An index at depth kMaxIndexDepth may still be a leaf, but may not name sub-indexes.
    if (depth >= kMaxIndexDepth) {
        walk.Fault(L"sub-indexes nested deeper than a client follows: " + FromUtf8(path));
        return;
    }
    ZUIni::SectionHandle info = index.Section(L"info");
    // Bounds the loop whatever number the index gives.
    count = std::min<unsigned long>(count, kMaxSubIndexes);
    for (unsigned long i = 0; i < count; ++i) {
        const std::wstring number = std::to_wstring(i);
        const std::wstring p = info.HasKey(L"p" + number) ? info.Key(L"p" + number).GetString() : L"";
        const std::wstring m = info.HasKey(L"m" + number) ? info.Key(L"m" + number).GetString() : L"";
        // Numbering starts at p0 and m0; a gap is passed over without a fault and later numbers
        // are still read.
        if (p.empty() || m.empty()) continue;
        if (!IsSafeRelativeName(p)) {
            walk.Fault(L"a sub-index path a client refuses: " + p + L" in " + FromUtf8(path));
            continue;
        }
        // Marked before the descent, so an index that leads back to its own folder is not entered
        // again.
        if (!walk.walked.insert(subPath + p).second) continue;
        // `p` must end in a separator for index.dat to land inside that folder. `m` is checked
        // against the unpacked text under the name index.txt.
        ReadIndex(walk, subPath + p, L"index.dat", &m, depth + 1);
    }
}

// `relative` is empty or ends in a backslash. A folder that cannot be opened adds nothing and
// reports nothing.
void ListFolder(const std::wstring& root, const std::wstring& relative, ChannelListing* out) {
    WIN32_FIND_DATAW found;
    UniqueFind find(::FindFirstFileW((root + relative + L"*").c_str(), &found));
    if (!find) return;
    do {
        const std::wstring name = found.cFileName;
        // Following these would recurse into the same folder or its parent.
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->folders.push_back(ToUtf8(ServerSeparators(relative + name + L"\\")));
            ListFolder(root, relative + name + L"\\", out);
        } else {
            out->files.push_back(ToUtf8(ServerSeparators(relative + name)));
        }
    } while (::FindNextFileW(find.Get(), &found));
}

}  // namespace

std::wstring ChannelFolder(const std::wstring& outputRoot, const std::wstring& channel) {
    std::wstring out = LocalSeparators(outputRoot);
    // An empty root stays relative to the current folder; a backslash here would move it to the
    // drive's root.
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    return out + L"dravo\\2011\\addval\\" + channel + L"\\";
}

// Adds to `tree` without clearing it, so pass a fresh one.
bool ReadPublishedTree(const std::wstring& channelFolder, const std::wstring& channel, PublishedTree* tree,
                       const std::map<std::wstring, std::wstring>* staged) {
    Walk walk;
    if (!walk.scratch.Valid()) return false;
    walk.channelFolder = channelFolder;
    walk.tree = tree;
    walk.staged = staged;
    // The root index alone carries the channel in its name: channel "abc" gives indexabc.dat.
    ReadIndex(walk, L"", L"index" + channel + L".dat", nullptr, 0);
    return true;
}

std::vector<std::string> ListChannelFiles(const std::wstring& channelFolder) {
    return ListChannel(channelFolder).files;
}

ChannelListing ListChannel(const std::wstring& channelFolder) {
    ChannelListing listing;
    ListFolder(channelFolder, L"", &listing);
    // FindNextFileW promises no order, so sorting makes listings comparable.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

}  // namespace qor
