#pragma once

#include "screen/console.h"

namespace qz {

// The fixed frame: banner, information table, message box and warning,
// with its top-left corner at (x, y). The cursor ends right behind the
// warning and the current attribute at 0x0F.
void drawMainScreen(Console& console, int x, int y);

}  // namespace qz
