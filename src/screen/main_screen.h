#pragma once

#include "screen/console.h"

namespace qz {

// The fixed frame: banner, information table, message box and warning.
void drawMainScreen(Console& console, int x, int y);

}  // namespace qz
