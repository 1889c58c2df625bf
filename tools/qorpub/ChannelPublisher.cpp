#include "tools/qorpub/ChannelPublisher.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <vector>

#include "index/IndexEntryKeys.h"
#include "platform/FileVersion.h"
#include "platform/PathSeparators.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"
#include "transfer/FileCheck.h"
#include "transfer/PathFolders.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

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
    staged->push_back(file);
    return true;
}

void ListFiles(const std::wstring& root, const std::wstring& relative, std::vector<SourceFile>* out) {
    WIN32_FIND_DATAW found;
    std::wstring folder = relative.empty() ? root : root + relative + L"\\";
    UniqueFind find(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring item = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(root, item, out);
        } else {
            out->push_back(SourceFile{item, relative, name});
        }
    } while (::FindNextFileW(find.Get(), &found));
}

// An index text in UTF-8 with its mark, CR LF line ends.
std::string IndexBytes(const std::wstring& text) { return "\xEF\xBB\xBF" + ToUtf8(text); }

// The check value an index text has once the client unpacked it as index.txt.
bool IndexCheck(const std::string& bytes, const std::wstring& scratch, std::wstring* check) {
    if (!WriteWithFolders(scratch, bytes.data(), bytes.size())) return false;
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
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        DWORD read = 0;
        if (!::ReadFile(in.Get(), plain.data(), kBlockBytes, &read, nullptr)) {
            ok = false;
            break;
        }
        flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = plain.data();
        stream.avail_in = read;
        int rc = Z_OK;
        do {
            stream.next_out = packed.data();
            stream.avail_out = kBlockBytes;
            rc = deflate(&stream, flush);
            const DWORD produced = kBlockBytes - stream.avail_out;
            DWORD written = 0;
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
    if (PackFileInBlocks(source, destination)) return true;
    ::DeleteFileW(destination.c_str());
    return false;
}

}  // namespace

bool PackBytes(const std::string& bytes, const std::wstring& destination) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    return WriteWithFolders(destination, packed.data(), size);
}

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

    // Earlier releases are read before anything is written: one may be this very output folder.
    PreviousReleases previous;
    if (!previous.Load(options.previous, options.channel, &result.error)) return result;

    std::vector<SourceFile> files;
    ListFiles(source, L"", &files);
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });

    // Sub path ("" or "x86/") -> the files its leaf index lists.
    std::map<std::wstring, std::vector<const SourceFile*>> groups;
    for (const SourceFile& f : files) {
        std::wstring sub;
        if (options.splitFolders) {
            size_t slash = f.relative.find(L'\\');
            sub = slash == std::wstring::npos ? L"_root/" : f.relative.substr(0, slash) + L"/";
            if (slash != std::wstring::npos && sub == L"_root/") {
                result.error = L"a first-level folder may not be named _root when folders are split";
                return result;
            }
        }
        groups[sub].push_back(&f);
    }
    if (groups.empty()) groups[options.splitFolders ? L"_root/" : L""];

    std::wstring top = L"[info]\r\nc=" + std::to_wstring(options.splitFolders ? groups.size() : 0) + L"\r\n";
    if (!options.splitFolders) top.clear();
    unsigned subIndex = 0;
    for (const auto& group : groups) {
        const std::wstring& sub = group.first;
        const std::wstring serverFolder = channelFolder + LocalSeparators(sub);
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
            if (patched && !ReadWholeFile(path, kMaxUnpackedSize, &bytes)) {
                result.error = L"cannot read " + path;
                return result;
            }
            std::wstring check;
            if (!ComputeFileCheck(path, f->name.c_str(), check)) {
                result.error = L"cannot compute the check value of " + path;
                return result;
            }
            uint32_t crc = 0;
            ComputeFileCrc32(path, &crc);
            const std::wstring packedPath = serverFolder + check;
            if (!PackFile(path, packedPath)) {
                result.error = L"cannot write " + packedPath;
                return result;
            }
            WIN32_FILE_ATTRIBUTE_DATA packed = {};
            ::GetFileAttributesExW(packedPath.c_str(), GetFileExInfoStandard, &packed);

            text += FormatText(L"[f%05u]\r\n", number++);
            IndexEntryKeys keys;
            keys.fileName = f->name;
            keys.serverName = check;
            if (!f->folder.empty()) keys.localFolder = f->folder;
            keys.crc = crc;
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
                !previous.WritePatches(f->relative, f->name, bytes, check, packed.nFileSizeLow, serverFolder,
                                       scratch, &keys.patches, &result.patches, &result.error))
                return result;
            text += FormatIndexEntryKeys(keys);
            ++result.files;
        }
        const std::string indexBytes = IndexBytes(text);
        if (!options.splitFolders) {
            if (!StageIndex(indexBytes, channelFolder + L"index" + options.channel + L".dat",
                            &result.staged)) {
                result.error = L"cannot write the top index";
                return result;
            }
            ++result.indexes;
            break;
        }
        std::wstring check;
        if (!IndexCheck(indexBytes, scratch, &check) ||
            !StageIndex(indexBytes, serverFolder + L"index.dat", &result.staged)) {
            result.error = L"cannot write the index of " + sub;
            return result;
        }
        ++result.indexes;
        top += L"p" + std::to_wstring(subIndex) + L"=" + ServerSeparators(sub) + L"\r\n";
        top += L"m" + std::to_wstring(subIndex) + L"=" + check + L"\r\n";
        ++subIndex;
    }
    if (options.splitFolders) {
        if (!StageIndex(IndexBytes(top), channelFolder + L"index" + options.channel + L".dat",
                        &result.staged)) {
            result.error = L"cannot write the top index";
            return result;
        }
        ++result.indexes;
    }
    if (!options.holdIndexes) {
        if (!PutStagedFilesInPlace(result.staged, &result.error)) return result;
        result.staged.clear();
    }
    result.ok = true;
    return result;
}

}  // namespace qor
