/*
 * Maps a layout tag to a new window object by walking a fixed table of tag names and creator
 * functions. The caller owns the result, which has only been constructed: its attributes still
 * have to be loaded.
 */
#include "skin/window/ZuWindowFactory.h"

#include <cstring>

#include "skin/window/CZuCheckBox.h"
#include "skin/window/CZuContainerWnd.h"
#include "skin/window/CZuIconWnd.h"
#include "skin/window/CZuImageWnd.h"
#include "skin/window/CZuLine.h"
#include "skin/window/CZuMemoryImage.h"
#include "skin/window/CZuProgress.h"
#include "skin/window/CZuRealWnd.h"
#include "skin/window/CZuRichText.h"
#include "skin/window/CZuTabCtrl.h"
#include "skin/window/ZuTextControls.h"

namespace {

// Each instance has the same signature whatever T is, which lets one table hold them all. T needs
// a default constructor and must derive from CZuWindow for the returned pointer to convert.
template <typename T>
std::unique_ptr<CZuWindow> Make() {
    return std::make_unique<T>();
}

struct TagEntry {
    const char* tag;
    std::unique_ptr<CZuWindow> (*create)();
};

// Tried in this order; the first exact match wins.
const TagEntry kTags[] = {
    {"dlg", Make<CZuDialog>},          {"text", Make<CZuStatic>},       {"button", Make<CZuButton>},
    {"img", Make<CZuImageWnd>},        {"progress", Make<CZuProgress>}, {"imgbtn", Make<CZuImageBtnWnd>},
    {"realwnd", Make<CZuRealWnd>},     {"hr", Make<CZuLine>},           {"check", Make<CZuCheckBox>},
    {"icon", Make<CZuIconWnd>},        {"tabctrl", Make<CZuTabCtrl>},   {"radio", Make<CZuRadioBox>},
    {"richtext", Make<CZuRichText>},   {"link", Make<CZuLink>},         {"memimage", Make<CZuMemoryImage>},
    {"dlgbtn", Make<CZuDialogButton>},
};

}  // namespace

namespace ZuWindowFactory {

std::unique_ptr<CZuWindow> Create(const char* tag) {
    if (!tag) return nullptr;
    // The comparison is case-sensitive, so "Text" matches no entry and falls through to null.
    for (const TagEntry& entry : kTags)
        if (std::strcmp(entry.tag, tag) == 0) return entry.create();
    return nullptr;
}

}  // namespace ZuWindowFactory
