// Building IndexEntry records from the sections of a leaf index.
#include <windows.h>

#include "engine/EntryEvaluation.h"
#include "engine/PatchDownload.h"
#include "engine/SafeName.h"
#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"
#include "platform/PathSeparators.h"

namespace qor {
namespace {

// Names from the server are joined to the program folder; one that could leave it, or that names
// a device, skips the entry.
struct UnsafeName {
    const wchar_t* key = nullptr;         // null when every name is safe
    const std::wstring* value = nullptr;  // the refused value, as the log names it
};

UnsafeName FindUnsafeName(const IndexEntry& entry, const std::wstring& rp) {
    if (!IsSafeFileName(entry.fileName)) return {L"FN", &entry.fileName};
    if (!IsSafeRelativeName(entry.localFolder)) return {L"LP", &entry.localFolder};
    if (!IsSafeRelativeName(rp)) return {L"RP", &rp};
    if (!IsCheckValueText(entry.serverName)) return {L"SFN", &entry.serverName};
    return {};
}

}  // namespace

unsigned EvaluateIndexEntries(ZUIni::Document& index, const std::wstring& subPath, IndexEntryList& list) {
    unsigned refused = 0;
    const bool patches = PatchesEnabled();
    for (auto it = index.begin(); it != index.end(); ++it) {
        const std::wstring& name = it->first;
        if (name == L"COMMENT") continue;
        ZUIni::SectionHandle section = index.Section(it);
        auto text = [&](const wchar_t* key) {
            return section.HasKey(key) ? section.Key(key).GetString() : std::wstring();
        };
        auto number = [&](const wchar_t* key, unsigned long fallback) {
            return section.HasKey(key) ? section.Key(key).GetNumber() : fallback;
        };

        IndexEntry entry;
        // Either separator may come from the server; local paths are written with "\".
        entry.fileName = LocalSeparators(text(L"FN"));
        entry.serverName = text(L"SFN");
        const std::wstring rp = text(L"RP");
        entry.serverFolder = subPath + rp;
        if (section.HasKey(L"LP") && !ResolveLocalFolder(section.Key(L"LP").GetString(), &entry.localFolder))
            continue;
        entry.localFolder = LocalSeparators(entry.localFolder);
        entry.localPath = entry.localFolder.empty() || entry.localFolder.back() == L'\\'
                              ? entry.localFolder + entry.fileName
                              : entry.localFolder + L"\\" + entry.fileName;
        entry.version = text(L"Ver");
        entry.subPath = subPath;
        entry.crc = static_cast<uint32_t>(number(L"C", 0));
        entry.compareMode = static_cast<int32_t>(number(L"CV", 3));
        entry.fileSize = static_cast<uint32_t>(number(L"FS", 0));
        entry.serverFileSize = static_cast<uint32_t>(number(L"SFS", 0));
        entry.updateReason = static_cast<uint32_t>(number(L"UR", 0));
        if (patches) entry.patches = ReadPatchBases(section);

        const UnsafeName unsafe = FindUnsafeName(entry, rp);
        if (unsafe.key) {
            WriteUpdateLog(L"索引项[%s]的%s不安全，已跳过：%s", name.c_str(), unsafe.key,
                           unsafe.value->c_str());
            ++refused;
            continue;
        }
        if (NeedsUpdate(entry)) {
            WriteUpdateLog(L"%s需要更新。", entry.localPath.c_str());
            list.push_back(entry);
        }
    }
    return refused;
}

}  // namespace qor
