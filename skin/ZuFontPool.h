// The process's one font pool: every toolkit font, named by a 16-bit id, made from one base
// LOGFONT whose face is chosen once from the fonts installed on the machine.
//   id bit 0x0001 italic, 0x0002 underline, 0x0004 bold; the high byte is a signed size step.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "platform/GdiGuards.h"

class ZuFontPool {
public:
    static ZuFontPool& Instance();

    // The font for `id` (low 16 bits), made and kept on first request; null when it cannot be
    // made (nothing is kept, so a later request tries again).
    HFONT GetFont(unsigned id);
    // The font of id 0: the base LOGFONT unchanged.
    HFONT DefaultFont() { return GetFont(0); }

    const std::wstring& FaceName() const { return face_; }
    int Height() const { return height_; }
    const LOGFONTW& BaseLogFont() const { return base_; }

    // The LOGFONT of a pool font made from `base` for `id`.
    static LOGFONTW LogFontFor(const LOGFONTW& base, unsigned id);
    // The ordered face test: the face for the first registry value (in the system's font list)
    // that `hasValue` reports, else "宋体".
    static std::wstring ChooseFace(const std::function<bool(const wchar_t* valueName)>& hasValue);

    ZuFontPool(const ZuFontPool&) = delete;
    ZuFontPool& operator=(const ZuFontPool&) = delete;

private:
    ZuFontPool();
    void BuildDefaultFont();

    LOGFONTW base_{};
    std::unordered_map<unsigned, qor::UniqueFont> fonts_;
    std::wstring face_ = L"宋体";
    int height_ = -12;
};
