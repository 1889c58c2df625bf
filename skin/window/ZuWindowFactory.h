// Creates the window object for a layout element's tag.
#pragma once
#include <memory>

class CZuWindow;

namespace ZuWindowFactory {

// The class whose tag equals `tag` exactly, or null for a tag the toolkit does not know.
std::unique_ptr<CZuWindow> Create(const char* tag);

}  // namespace ZuWindowFactory
