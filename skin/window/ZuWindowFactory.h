// Creates the window object for a layout element's tag.
#pragma once
#include <memory>

class CZuWindow;

// The class whose tag equals `tag` exactly, or null for a tag the toolkit does not know.
std::unique_ptr<CZuWindow> CreateWindowForTag(const char* tag);
