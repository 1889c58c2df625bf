#include "index/IndexEntryKeys.h"

#include "foundation/ini/IniDocument.h"
#include "index/SafeName.h"
#include "platform/AsciiFold.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// PZ: digits only (no sign, blank or suffix that the lenient number reading would let through),
// from 1 to the unpacking limit.
bool ParsePatchSize(const std::wstring& text, uint32_t* size) {
    // A plain decimal number: no leading zero either.
    if (text.empty() || text.size() > 9 || text[0] == L'0') return false;
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (value == 0 || value > kMaxUnpackedSize) return false;
    *size = value;
    return true;
}

void AddLine(std::wstring* text, const std::wstring& key, const std::wstring& value) {
    *text += key + L"=" + value + L"\r\n";
}

}  // namespace

IndexEntryKeys ReadIndexEntryKeys(const ZUIni::SectionHandle& section) {
    auto text = [&](const wchar_t* key) {
        return section.HasKey(key) ? section.Key(key).GetString() : std::wstring();
    };
    auto number = [&](const wchar_t* key, unsigned long fallback) {
        return section.HasKey(key) ? section.Key(key).GetNumber() : fallback;
    };
    IndexEntryKeys keys;
    keys.fileName = text(EntryKey::kFileName);
    keys.serverName = text(EntryKey::kServerName);
    keys.serverFolder = text(EntryKey::kServerFolder);
    if (section.HasKey(EntryKey::kLocalFolder)) keys.localFolder = text(EntryKey::kLocalFolder);
    keys.crc = static_cast<uint32_t>(number(EntryKey::kCrc, 0));
    keys.compareMode = static_cast<int32_t>(number(EntryKey::kCompareMode, 3));
    keys.version = text(EntryKey::kVersion);
    keys.fileSize = static_cast<uint32_t>(number(EntryKey::kFileSize, 0));
    keys.serverFileSize = static_cast<uint32_t>(number(EntryKey::kServerFileSize, 0));
    keys.updateReason = static_cast<uint32_t>(number(EntryKey::kUpdateReason, 0));
    keys.patches = ReadPatchBases(section);
    return keys;
}

std::vector<PatchBase> ReadPatchBases(const ZUIni::SectionHandle& section) {
    std::vector<PatchBase> bases;
    for (unsigned i = 0; i < kMaxPatchBases; ++i) {
        const std::wstring n = std::to_wstring(i);
        const std::wstring pb = EntryKey::kPatchBase + n, ps = EntryKey::kPatchServerName + n,
                           pz = EntryKey::kPatchSize + n;
        if (!section.HasKey(pb) || !section.HasKey(ps) || !section.HasKey(pz)) continue;
        PatchBase base;
        base.baseCheck = section.Key(pb).GetString();
        base.serverName = section.Key(ps).GetString();
        // The server name joins the entry's server folder exactly as SFN does.
        if (!IsCheckValueText(base.baseCheck) || !IsCheckValueText(base.serverName) ||
            !ParsePatchSize(section.Key(pz).GetString(), &base.size))
            continue;
        // Patches are named by their check value, which is written in lower case: asked for so on
        // a server whose names are case-sensitive, whatever case the index gave.
        for (wchar_t& ch : base.serverName) ch = AsciiLower(ch);
        bases.push_back(base);
    }
    return bases;
}

std::wstring FormatIndexEntryKeys(const IndexEntryKeys& keys) {
    std::wstring text;
    AddLine(&text, EntryKey::kFileName, keys.fileName);
    AddLine(&text, EntryKey::kServerName, keys.serverName);
    AddLine(&text, EntryKey::kServerFolder, keys.serverFolder);
    if (keys.localFolder) AddLine(&text, EntryKey::kLocalFolder, *keys.localFolder);
    AddLine(&text, EntryKey::kCrc, std::to_wstring(keys.crc));
    AddLine(&text, EntryKey::kCompareMode, std::to_wstring(keys.compareMode));
    if (!keys.version.empty()) AddLine(&text, EntryKey::kVersion, keys.version);
    AddLine(&text, EntryKey::kFileSize, std::to_wstring(keys.fileSize));
    AddLine(&text, EntryKey::kServerFileSize, std::to_wstring(keys.serverFileSize));
    if (keys.updateReason != 0) AddLine(&text, EntryKey::kUpdateReason, std::to_wstring(keys.updateReason));
    for (size_t i = 0; i < keys.patches.size(); ++i) {
        const std::wstring n = std::to_wstring(i);
        AddLine(&text, EntryKey::kPatchBase + n, keys.patches[i].baseCheck);
        AddLine(&text, EntryKey::kPatchServerName + n, keys.patches[i].serverName);
        AddLine(&text, EntryKey::kPatchSize + n, std::to_wstring(keys.patches[i].size));
    }
    return text;
}

}  // namespace qor
