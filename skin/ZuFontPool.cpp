/*
 * Picks one face from the machine's font list, builds a base LOGFONT on the stock GUI font and
 * derives the other fonts from it on request. The constructor has to choose the face before
 * BuildDefaultFont copies it into the base. GetFont hands out handles that the pool keeps owning,
 * so callers must not delete them.
 */
#include "skin/ZuFontPool.h"

#include <cwchar>
#include <utility>

#include "platform/UniqueHandle.h"

namespace {

const wchar_t kFontListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

bool FontListHas(const wchar_t* valueName) {
    qor::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontListKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return false;
    // With no data buffer the query only asks whether the value exists. A key that cannot be
    // opened counts as "no", which leads ChooseFace to its fallback.
    return ::RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool IsClearTypeFace(const std::wstring& face) { return face == L"微软雅黑" || face == L"Microsoft YaHei"; }

}  // namespace

ZuFontPool& ZuFontPool::Instance() {
    static ZuFontPool pool;
    return pool;
}

std::wstring ZuFontPool::ChooseFace(const std::function<bool(const wchar_t*)>& hasValue) {
    static const struct {
        const wchar_t* value;
        const wchar_t* face;
    } kTests[] = {
        {L"微软雅黑 (TrueType)", L"微软雅黑"},
        {L"Microsoft YaHei (TrueType)", L"Microsoft YaHei"},
        {L"宋体 & 新宋体 (TrueType)", L"宋体"},
        {L"SimSun & NSimSun (TrueType)", L"SimSun"},
    };
    for (const auto& test : kTests) {
        if (hasValue(test.value)) return test.face;
    }
    return L"宋体";
}

ZuFontPool::ZuFontPool() {
    fonts_.reserve(17);
    face_ = ChooseFace(FontListHas);
    BuildDefaultFont();
}

void ZuFontPool::BuildDefaultFont() {
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(base_), &base_);
    base_.lfHeight = height_;
    wcsncpy(base_.lfFaceName, face_.c_str(), LF_FACESIZE - 1);
    // wcsncpy writes no terminator when the name fills the whole count, so the last element is set
    // by hand.
    base_.lfFaceName[LF_FACESIZE - 1] = L'\0';
    base_.lfQuality = IsClearTypeFace(face_) ? CLEARTYPE_QUALITY : ANTIALIASED_QUALITY;
    qor::UniqueFont font(::CreateFontIndirectW(&base_));
    // Without an entry for id 0, the next GetFont(0) comes back here and tries again.
    if (!font) return;
    fonts_[0] = std::move(font);  // the previous default font, if any, goes
}

LOGFONTW ZuFontPool::LogFontFor(const LOGFONTW& base, unsigned id) {
    LOGFONTW lf = base;
    id &= 0xFFFF;
    // Id 0 keeps the base's own weight, underline and italic; any other id overwrites all three
    // from its bits.
    if (id == 0) return lf;
    lf.lfWeight = (id & 0x0004) ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = (id & 0x0002) ? TRUE : FALSE;
    lf.lfItalic = (id & 0x0001) ? TRUE : FALSE;
    // The base height is negative, so a positive step enlarges: on -12, id 0x0204 gives -14 in
    // bold, and id 0xFE00 (step -2) gives -10.
    lf.lfHeight = base.lfHeight - static_cast<signed char>(id >> 8);
    return lf;
}

HFONT ZuFontPool::GetFont(unsigned id) {
    id &= 0xFFFF;
    auto found = fonts_.find(id);
    if (found != fonts_.end()) return found->second.Get();
    if (id == 0) {
        BuildDefaultFont();
        found = fonts_.find(0);
        return found == fonts_.end() ? nullptr : found->second.Get();
    }
    LOGFONTW lf = LogFontFor(base_, id);
    HFONT font = ::CreateFontIndirectW(&lf);
    if (font) fonts_.emplace(id, qor::UniqueFont(font));
    return font;
}
