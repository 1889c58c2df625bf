#include "engine/PatchDownload.h"

#include <windows.h>

#include "engine/SafeName.h"
#include "foundation/ini/IniDocument.h"
#include "platform/ModulePath.h"
#include "transfer/UnpackFile.h"

namespace qor {
namespace {

// PZ: digits only (no sign, blank or suffix that the lenient number reading would let through),
// from 1 to the unpacking limit.
bool ParsePatchSize(const std::wstring& text, uint32_t* size) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (value == 0 || value > kMaxUnpackedSize) return false;
    *size = value;
    return true;
}

}  // namespace

bool PatchesEnabled() {
    const std::wstring folder = GetProgramFolder();
    if (folder.empty()) return true;
    return ::GetPrivateProfileIntW(L"qor", L"patches", 1, (folder + L"qorver.dat").c_str()) != 0;
}

std::vector<PatchBase> ReadPatchBases(const ZUIni::SectionHandle& section) {
    std::vector<PatchBase> bases;
    for (unsigned i = 0; i < kMaxPatchBases; ++i) {
        const std::wstring n = std::to_wstring(i);
        const std::wstring pb = L"PB" + n, ps = L"PS" + n, pz = L"PZ" + n;
        if (!section.HasKey(pb) || !section.HasKey(ps) || !section.HasKey(pz)) continue;
        PatchBase base;
        base.baseCheck = section.Key(pb).GetString();
        base.serverName = section.Key(ps).GetString();
        // The server name joins the entry's server folder exactly as SFN does.
        if (!IsCheckValueText(base.baseCheck) || !IsCheckValueText(base.serverName) ||
            !ParsePatchSize(section.Key(pz).GetString(), &base.size))
            continue;
        bases.push_back(base);
    }
    return bases;
}

}  // namespace qor
