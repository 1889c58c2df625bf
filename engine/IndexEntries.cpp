// Building IndexEntry records from the sections of a leaf index.
#include <windows.h>

#include "engine/EntryEvaluation.h"
#include "engine/SafeName.h"
#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"

namespace qor {
namespace {

// Names from the server are joined to the program folder; one that could leave it skips the entry.
const wchar_t* UnsafeKey(const IndexEntry& entry, const std::wstring& rp) {
    if (!IsSafeFileName(entry.fileName)) return L"FN";
    if (!IsSafeRelativeName(entry.localFolder)) return L"LP";
    if (!IsSafeRelativeName(rp)) return L"RP";
    if (!IsCheckValueText(entry.serverName)) return L"SFN";
    return nullptr;
}

}  // namespace

void EvaluateIndexEntries(ZUIni::Document& index, const std::wstring& subPath, IndexEntryList& list) {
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
        entry.fileName = text(L"FN");
        entry.serverName = text(L"SFN");
        const std::wstring rp = text(L"RP");
        entry.serverFolder = subPath + rp;
        if (section.HasKey(L"LP") && !ResolveLocalFolder(section.Key(L"LP").GetString(), &entry.localFolder)) continue;
        entry.localPath = entry.localFolder.empty() ? entry.fileName : entry.localFolder + L"\\" + entry.fileName;
        entry.version = text(L"Ver");
        entry.subPath = subPath;
        entry.crc = static_cast<uint32_t>(number(L"C", 0));
        entry.compareMode = static_cast<int32_t>(number(L"CV", 3));
        entry.fileSize = static_cast<uint32_t>(number(L"FS", 0));
        entry.serverFileSize = static_cast<uint32_t>(number(L"SFS", 0));
        entry.updateReason = static_cast<uint32_t>(number(L"UR", 0));

        if (const wchar_t* key = UnsafeKey(entry, rp)) {
            WriteUpdateLog(L"索引项[%s]的%s不安全，已跳过：%s", name.c_str(), key, entry.localPath.c_str());
            continue;
        }
        if (NeedsUpdate(entry)) {
            WriteUpdateLog(L"%s需要更新。", entry.localPath.c_str());
            list.push_back(entry);
        }
    }
}

}  // namespace qor
