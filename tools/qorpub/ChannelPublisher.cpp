/*
 * Turns a source folder into the tree that a channel's clients download: each file becomes a zlib
 * stream named by its check value, and index texts list those streams. The source is listed and
 * sorted, grouped under one index or one per first-level folder, then packed file by file, with
 * patches against earlier releases if wanted. Indexes are staged beside their final names and put
 * in place after the streams they name. A listing taken before the first write tells the cleanup
 * what a failed run added, and the finished release joins the history that later runs and pruning
 * read.
 */
#include "tools/qorpub/ChannelPublisher.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <vector>

#include "index/IndexEntryKeys.h"
#include "platform/AsciiFold.h"
#include "platform/FileVersion.h"
#include "platform/LastError.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"
#include "tools/qorpub/ServerNames.h"
#include "tools/qorpub/PublishedTree.h"
#include "tools/qorpub/ReleaseHistory.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// For x86\tools\a.dll below the source folder, `relative` is that whole text, `folder` is
// x86\tools and `name` is a.dll.
struct SourceFile {
    std::wstring relative;  // below the source folder, "\" separated
    std::wstring folder;    // relative folder ("" for the top)
    std::wstring name;
};

bool WriteWithFolders(const std::wstring& path, const void* data, size_t size) {
    return CreatePathFolders(path) &&
           WriteFileReplacing(path, std::string(static_cast<const char*>(data), size));
}

// An index written beside its final name, to go in place once everything it names is there.
bool StageIndex(const std::string& bytes, const std::wstring& final, std::vector<StagedFile>* staged) {
    const StagedFile file{final + L".qorpub-new", final};
    if (!PackBytes(bytes, file.temporary)) return false;
    // Recorded only once the temporary file is written, so the list holds no entry whose packing
    // failed.
    staged->push_back(file);
    return true;
}

// What the source folder gives to publish; entries that cannot be published are named in
// `warnings` and left out.
struct SourceListing {
    std::vector<SourceFile> files;
    std::vector<std::wstring> warnings;
    std::wstring tooLarge;              // the first file past the unpacking limit, with its size
    uint64_t limit = kMaxUnpackedSize;  // the largest file published (--max-file-mb)
};

// Sets `keep` only for a disk file that opens, has a readable size and is within the limit. The
// two other outcomes differ for the caller: a warning leaves the file out and the run goes on
// (unless it is strict), while a file past the limit ends the run.
void CheckSourceFile(const std::wstring& path, SourceListing* out, bool* keep) {
    *keep = false;
    // The file is really opened, as its attributes do not tell whether it can be read. Write
    // sharing is not offered, so a file that another process holds open for writing fails here and
    // is left out with a warning.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        out->warnings.push_back(L"cannot be read (" + SystemMessage(::GetLastError()) + L"), left out: " +
                                path);
        return;
    }
    LARGE_INTEGER size = {};
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.Get(), &size)) {
        out->warnings.push_back(L"a special file (FIFO, device or socket), left out: " + path);
        return;
    }
    // A file of exactly `limit` bytes is still accepted. Only the first one past it is kept for
    // the message, since one is enough to stop the run.
    if (static_cast<uint64_t>(size.QuadPart) > out->limit) {
        if (out->tooLarge.empty())
            out->tooLarge = path + L" has " + std::to_wstring(size.QuadPart) + L" bytes";
        return;
    }
    *keep = true;
}

void ListFiles(const std::wstring& root, const std::wstring& relative, SourceListing* out) {
    WIN32_FIND_DATAW found;
    std::wstring folder = relative.empty() ? root : root + relative + L"\\";
    UniqueFind find(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring item = relative.empty() ? name : relative + L"\\" + name;
        // Tested before the directory flag because a junction or folder link carries both; taken
        // as a folder, it could lead the walk out of the source or round in a circle.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            out->warnings.push_back(L"a link, left out: " + root + item);
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(root, item, out);
        } else {
            bool keep = false;
            CheckSourceFile(root + item, out, &keep);
            if (keep) out->files.push_back(SourceFile{item, relative, name});
        }
    } while (::FindNextFileW(find.Get(), &found));
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
    // On success the call returns the length without the terminator; when the buffer is too small
    // it returns the size needed, which is not below the buffer's. In that case, and on 0, the
    // path is used as it was given.
    return n && n < MAX_PATH * 4 ? std::wstring(full, n) : path;
}

// Removes every file and folder below the channel folder that `before` does not list: what a
// failed run wrote.
void RemoveNewFiles(const std::wstring& channelFolder, const ChannelListing& before) {
    // Only names are compared, so a file that was there before and was written again by this run
    // stays with its new bytes. The lists in `before` have to be sorted for the binary searches.
    // Files go first, because a folder can be removed only when it is empty.
    const ChannelListing now = ListChannel(channelFolder);
    for (const std::string& path : now.files)
        if (!std::binary_search(before.files.begin(), before.files.end(), path))
            ::DeleteFileW((channelFolder + LocalSeparators(FromUtf8(path))).c_str());
    // Sorted, a folder comes before those inside it: backwards, each is empty when its turn comes.
    for (auto it = now.folders.rbegin(); it != now.folders.rend(); ++it)
        if (!std::binary_search(before.folders.begin(), before.folders.end(), *it))
            ::RemoveDirectoryW((channelFolder + LocalSeparators(FromUtf8(*it))).c_str());
}

// An index text in UTF-8 with its mark, CR LF line ends.
std::string IndexBytes(const std::wstring& text) { return "\xEF\xBB\xBF" + ToUtf8(text); }

// The check value an index text has once the client unpacked it as index.txt.
bool IndexCheck(const std::string& bytes, const std::wstring& scratch, std::wstring* check) {
    if (!WriteWithFolders(scratch, bytes.data(), bytes.size())) return false;
    // The name is passed apart from the path because the scratch file is not itself called
    // index.txt.
    bool ok = ComputeFileCheck(scratch, L"index.txt", *check);
    ::DeleteFileW(scratch.c_str());
    return ok;
}

// Packs the file into one zlib stream in blocks, so that no file is held whole whatever its size.
bool PackFileInBlocks(const std::wstring& source, const std::wstring& destination) {
    UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in || !CreatePathFolders(destination)) return false;
    UniqueFile out(::CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) return false;
    constexpr DWORD kBlockBytes = 256 * 1024;
    std::vector<unsigned char> plain(kBlockBytes), packed(kBlockBytes);
    bool ok = true;
    // A file of 600 KiB is read as 256, 256, 88 and then 0 KiB; the empty read switches to
    // Z_FINISH, which ends the stream. An empty file goes straight to that last round and still
    // gives a complete stream.
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        DWORD read = 0;
        if (!::ReadFile(in.Get(), plain.data(), kBlockBytes, &read, nullptr)) {
            // Leaves by the flag and not by a return, so that deflateEnd below still frees the
            // compressor's memory.
            ok = false;
            break;
        }
        flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = plain.data();
        stream.avail_in = read;
        int rc = Z_OK;
        // One input block may give more output than the buffer holds. A full buffer means more may
        // be waiting, so deflate is called again until it leaves room, and in the last round until
        // it reports the end of the stream.
        do {
            stream.next_out = packed.data();
            stream.avail_out = kBlockBytes;
            rc = deflate(&stream, flush);
            const DWORD produced = kBlockBytes - stream.avail_out;
            DWORD written = 0;
            // Z_BUF_ERROR is not counted as a failure: deflate returns it when the call before
            // filled the buffer exactly and nothing was left to give. A short write is a failure
            // even if WriteFile reports success.
            if (rc == Z_STREAM_ERROR ||
                (produced && (!::WriteFile(out.Get(), packed.data(), produced, &written, nullptr) ||
                              written != produced))) {
                ok = false;
                break;
            }
        } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return ok;
}

// The same, and nothing left behind when it fails.
bool PackFile(const std::wstring& source, const std::wstring& destination) {
    // The delete has to wait for this call to return: the output is opened without delete sharing,
    // so it could not be removed while that handle is open.
    if (PackFileInBlocks(source, destination)) return true;
    ::DeleteFileW(destination.c_str());
    return false;
}

}  // namespace

bool PackBytes(const std::string& bytes, const std::wstring& destination) {
    // compressBound gives the largest size the packed bytes can take, and compress2 then sets
    // `size` to the size they did take. That is why `size`, not the length of `packed`, goes to
    // the write below.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    return WriteWithFolders(destination, packed.data(), size);
}

// The order of the steps matters. Options, history, earlier releases and the source listing are
// checked while nothing has been written yet; then streams and patches are written, then the
// indexes, and the history entry comes last. `ok` is set only at the very end, so each earlier
// return reports a failure.
PublishResult PublishChannel(const PublishOptions& options) {
    PublishResult result;
    std::wstring source = LocalSeparators(options.sourceFolder);
    if (source.empty() || options.channel.empty() || options.outputRoot.empty()) {
        result.error = L"source folder, channel and output folder are required";
        return result;
    }
    if (source.back() != L'\\') source += L'\\';
    std::wstring out = LocalSeparators(options.outputRoot);
    if (out.back() != L'\\') out += L'\\';
    const std::wstring channelFolder = out + L"dravo\\2011\\addval\\" + options.channel + L"\\";
    const std::wstring scratch = channelFolder + L"~index.tmp";

    const std::wstring fullSource = FullPath(source), fullOut = FullPath(out);
    if (fullOut.size() >= fullSource.size() &&
        AsciiFoldEqual(fullOut.substr(0, fullSource.size()), fullSource)) {
        result.error =
            L"the output folder is inside the source folder (its streams would be published as "
            L"module files); choose one outside it: " +
            options.outputRoot;
        return result;
    }

    // Earlier releases are read before anything is written: one may be this very output folder.
    PreviousReleases previous;
    ReleaseHistory history(options.outputRoot, options.channel);
    if (!history.Load(&result.error)) return result;
    // Without this option `previous` stays as constructed, and no file gets a patch below.
    if (options.patches) {
        if (!previous.Load(options.previous, options.channel, &result.error)) return result;
        // One more than the patches a file takes: the newest may be this very release, published again.
        const std::vector<RecordedRelease>& recorded = history.Releases();
        for (size_t i = 0; i < recorded.size() && i <= kMaxPatchBases; ++i)
            previous.AddRecorded(channelFolder, recorded[i].streams);
    }
    result.earlierReleases = previous.Count();
    RecordedRelease release;  // this one, for the history

    SourceListing listing;
    listing.limit = options.maxFileBytes;
    ListFiles(source, L"", &listing);
    result.warnings = listing.warnings;
    if (!listing.tooLarge.empty()) {
        // The shift by 20 turns bytes into MiB: 1073741824 bytes are shown as 1024.
        result.error = L"larger than the " + std::to_wstring(options.maxFileBytes >> 20) +
                       L" MiB a client unpacks: " + listing.tooLarge +
                       L" (--max-file-mb raises it, for clients with maxfile= as large)";
        return result;
    }
    if (options.strict && !listing.warnings.empty()) {
        result.error =
            L"--strict: " + std::to_wstring(listing.warnings.size()) + L" entries cannot be published";
        return result;
    }
    std::vector<SourceFile>& files = listing.files;
    // The order in which the system lists a folder is not fixed, so sorting keeps the section
    // numbers in the index the same for the same source.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    // A failure part-way leaves the served tree as it was: the indexes are written once every
    // file is, and what this run added goes again.
    const ChannelListing before = ListChannel(channelFolder);
    std::vector<std::pair<std::wstring, std::string>> indexes;  // path -> unpacked text, written last
    // For failures once writing has begun: it removes what this run added and returns the result
    // with `ok` still false. It relies on `before` having been listed ahead of the first write.
    auto fail = [&](const std::wstring& error) {
        RemoveNewFiles(channelFolder, before);
        result.error = error;
        return result;
    };

    // Sub path ("" or "x86/") -> the files its leaf index lists.
    std::map<std::wstring, std::vector<const SourceFile*>> groups;
    std::map<std::wstring, std::wstring, AsciiFoldLess> folderOfSub;  // server sub -> its local folder
    for (const SourceFile& f : files) {
        std::wstring sub;
        if (options.splitFolders) {
            size_t slash = f.relative.find(L'\\');
            const std::wstring first = slash == std::wstring::npos ? L"" : f.relative.substr(0, slash);
            // With split folders x86\a.dll goes to the group of its first folder, x86, and a file
            // at the top of the source goes to _root/. A real folder that maps to _root/ would mix
            // with those top files, so it is refused below.
            sub = slash == std::wstring::npos ? L"_root/" : ServerFolderName(first) + L"/";
            if (slash != std::wstring::npos && sub == L"_root/") {
                return fail(L"a first-level folder may not be named _root when folders are split");
            }
            // emplace leaves an entry that is already there alone and returns it, so `known` holds
            // the first source folder that claimed this server name. The map ignores ASCII case,
            // so two folders whose server names differ only in case are also caught.
            const auto known = folderOfSub.emplace(sub, first).first;
            if (known->second != first) {
                return fail(L"the folders " + known->second + L" and " + first +
                            L" would share the server folder " + sub + L"; rename one");
            }
        }
        // The groups keep pointers into `files`, so that vector must not be sorted, extended or
        // shrunk from here on.
        groups[sub].push_back(&f);
    }
    // Naming the key is enough to create an empty group, so a source without files still gets an
    // index.
    if (groups.empty()) groups[options.splitFolders ? L"_root/" : L""];

    // With three groups the top index opens with c=3, and the loop below adds the pairs p0 and m0
    // to p2 and m2. Without split folders there is no top index of this kind and the text is
    // dropped again.
    std::wstring top = L"[info]\r\nc=" + std::to_wstring(options.splitFolders ? groups.size() : 0) + L"\r\n";
    if (!options.splitFolders) top.clear();
    unsigned subIndex = 0;
    size_t done = 0;
    uint64_t sourceBytes = 0;
    for (const auto& group : groups) {
        const std::wstring& sub = group.first;
        const std::wstring serverFolder = channelFolder + LocalSeparators(sub);
        // Decided once per group from its number of files, so the streams of one index are either
        // all flat or all spread.
        const bool spread = group.second.size() > kFlatServerFolderStreams;
        std::wstring text;
        unsigned number = 1;
        for (const SourceFile* f : group.second) {
            const std::wstring path = source + f->relative;
            uint64_t size = 0;
            if (!FileSizeOf(path, &size) || size > options.maxFileBytes) {
                result.error = L"cannot read (or larger than " + std::to_wstring(options.maxFileBytes >> 20) +
                               L" MiB): " + path;
                return result;
            }
            // Patches are made in memory: a file past that limit is published whole only.
            const bool patched = !previous.Empty() && size <= kMaxUnpackedSize;
            std::string bytes;
            std::wstring check;
            uint32_t crc = 0;
            if (size <= kMaxUnpackedSize) {
                // One read: the check value, the CRC and the stream all come from these bytes.
                if (!ReadWholeFile(path, kMaxUnpackedSize, &bytes))
                    return fail(L"cannot read (" + SystemMessage(::GetLastError()) + L"): " + path);
                check = ComputeBytesCheck(bytes.data(), bytes.size(), f->name.c_str());
                crc = static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
            } else {
                // Past what is held in memory: read in blocks, once for each of them.
                if (!ComputeFileCheck(path, f->name.c_str(), check))
                    return fail(L"cannot read (" + SystemMessage(::GetLastError()) + L"): " + path);
                ComputeFileCrc32(path, &crc);
            }
            // When spread, a check value that starts with ab puts its stream in the subfolder ab/.
            // The index entry carries the same prefix as its server folder, so the two must stay
            // in step.
            const std::wstring rp = spread ? check.substr(0, 2) + L"/" : L"";
            const std::wstring streamFolder = serverFolder + LocalSeparators(rp);
            const std::wstring packedPath = streamFolder + check;
            // Either branch is true on failure. Bytes already in memory are packed from there, and
            // a file past that limit is packed from disk in blocks.
            if (size <= kMaxUnpackedSize ? !PackBytes(bytes, packedPath) : !PackFile(path, packedPath)) {
                return fail(L"cannot write " + packedPath);
            }
            WIN32_FILE_ATTRIBUTE_DATA packed = {};
            ::GetFileAttributesExW(packedPath.c_str(), GetFileExInfoStandard, &packed);

            // The count starts at 1 in each group and is padded to five digits: [f00001], [f00002]
            // and so on.
            text += FormatText(L"[f%05u]\r\n", number++);
            IndexEntryKeys keys;
            keys.fileName = f->name;
            keys.serverName = check;
            keys.serverFolder = rp;
            if (!f->folder.empty()) keys.localFolder = f->folder;
            keys.crc = crc;
            // Only a file whose version can be read gets compare mode 0 and a version; the others
            // keep the defaults of IndexEntryKeys.
            FileVersion version;
            if (ReadFileVersion(path, &version)) {
                keys.compareMode = 0;
                keys.version = FormatVersion(version);
            }
            keys.fileSize = static_cast<uint32_t>(size);
            keys.serverFileSize = packed.nFileSizeLow;
            if (packed.nFileSizeHigh != 0) {
                result.error = L"packs to 4 GiB or more: " + path;
                return result;
            }
            if (patched &&
                !previous.WritePatches(f->relative, f->name, bytes, check, packed.nFileSizeLow, streamFolder,
                                       scratch, &keys.patches, &result.patches, &result.error))
                return fail(result.error);
            // The keys become text only now because WritePatches fills `keys.patches`, and an
            // entry formatted earlier would lack its patches.
            text += FormatIndexEntryKeys(keys);
            sourceBytes += bytes.size();
            // `done` advances only when a callback is set, as the test stops before the increment
            // otherwise. The callback runs after each kProgressFiles files, not after each one.
            if (options.progress && ++done % kProgressFiles == 0)
                options.progress(done, files.size(), sourceBytes);
            // Recorded as the server path below the channel folder, for example x86/ab/ followed
            // by the check value. PruneChannel compares these texts with the paths it finds on
            // disk, so a change of form here would make it remove streams that are still wanted.
            release.streams[f->relative] = ToUtf8(sub + rp + check);
            for (const PatchBase& patch : keys.patches)
                release.patches.insert(ToUtf8(sub + rp + patch.serverName));
            ++result.files;
        }
        const std::string indexBytes = IndexBytes(text);
        // Without split folders there is just the one group, with an empty sub path, and its text
        // is itself the channel's index; no other index names it, so it needs no check value.
        if (!options.splitFolders) {
            indexes.emplace_back(channelFolder + L"index" + options.channel + L".dat", indexBytes);
            ++result.indexes;
            break;
        }
        std::wstring check;
        // The check value is taken from the same unpacked bytes that are packed later, so the m
        // line in the top index matches what a client has after unpacking the sub-index.
        if (!IndexCheck(indexBytes, scratch, &check)) return fail(L"cannot write the index of " + sub);
        indexes.emplace_back(serverFolder + L"index.dat", indexBytes);
        ++result.indexes;
        top += L"p" + std::to_wstring(subIndex) + L"=" + ServerSeparators(sub) + L"\r\n";
        top += L"m" + std::to_wstring(subIndex) + L"=" + check + L"\r\n";
        ++subIndex;
    }
    if (options.splitFolders) {
        indexes.emplace_back(channelFolder + L"index" + options.channel + L".dat", IndexBytes(top));
        ++result.indexes;
    }
    // Written once every file is, under temporary names in the order they go in place: the
    // sub-indexes first, the top index last, so until it is replaced a client walks the tree as it was.
    for (const auto& index : indexes) {
        if (!StageIndex(index.second, index.first, &result.staged)) {
            // The list is cleared as well, so that the caller is not handed temporary files that
            // are already gone.
            DiscardStagedFiles(result.staged);
            result.staged.clear();
            return fail(L"cannot write " + index.first);
        }
    }
    // With `holdIndexes` the staged list goes back to the caller filled, and the new indexes take
    // effect only when those files are put in place.
    if (!options.holdIndexes) {
        if (!PutStagedFilesInPlace(result.staged, &result.error)) {
            result.staged.clear();
            return fail(result.error);
        }
        result.staged.clear();
    }
    std::wstring error;
    // A history that cannot be written does not undo the release, whose files are all written by
    // now; the caller gets a warning and `ok` is still set.
    if (!history.Append(release, &error))
        result.warnings.push_back(error + L" (the next release gets fewer patches)");
    result.ok = true;
    return result;
}

}  // namespace qor
