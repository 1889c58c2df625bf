// The look source backed by the toolkit's own style, skin, font and string tables.
#pragma once
#include "skin/window/ZuLook.h"

namespace ZuLook {

LookSource& ToolkitLookSource();

}  // namespace ZuLook
