// Building IndexEntry records from the sections of a leaf index.
#include "engine/IndexEntries.h"

#include <windows.h>

#include <utility>

#include "engine/EntryEvaluation.h"
#include "engine/PatchFetch.h"
#include "foundation/ini/IniDocument.h"
#include "foundation/log/LogWriter.h"
#include "index/EntryLocalPath.h"
#include "index/IndexEntryKeys.h"
#include "index/SafeName.h"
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
    if (!IsSafeFileName(entry.fileName)) return {EntryKey::kFileName, &entry.fileName};
    if (!IsSafeRelativeName(entry.localFolder)) return {EntryKey::kLocalFolder, &entry.localFolder};
    if (!IsSafeRelativeName(rp)) return {EntryKey::kServerFolder, &rp};
    if (!IsCheckValueText(entry.serverName)) return {EntryKey::kServerName, &entry.serverName};
    return {};
}

}  // namespace

unsigned EvaluateIndexEntries(ZUIni::Document& index, const std::wstring& subPath, IndexEntryList& list) {
    unsigned refused = 0;
    const bool patches = PatchesEnabled();
    for (auto it = index.begin(); it != index.end(); ++it) {
        const std::wstring& name = it->first;
        if (name == L"COMMENT") continue;
        IndexEntryKeys keys = ReadIndexEntryKeys(index.Section(it));

        IndexEntry entry;
        if (!EntryLocalPath(keys, &entry.localFolder, &entry.localPath)) continue;
        entry.fileName = LocalSeparators(keys.fileName);
        entry.serverName = keys.serverName;
        entry.serverFolder = subPath + keys.serverFolder;
        entry.version = keys.version;
        entry.subPath = subPath;
        entry.crc = keys.crc;
        entry.compareMode = keys.compareMode;
        entry.fileSize = keys.fileSize;
        entry.serverFileSize = keys.serverFileSize;
        entry.updateReason = keys.updateReason;
        // With patches=0 the groups count as never read.
        if (patches) entry.patches = std::move(keys.patches);

        const UnsafeName unsafe = FindUnsafeName(entry, keys.serverFolder);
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
