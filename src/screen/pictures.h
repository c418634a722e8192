#pragma once

#include "screen/console.h"

namespace qz {

// The four block-art pictures, each drawn with its top-left at (x, y).
void drawLogo(Console& console, int x, int y);
void drawWait(Console& console, int x, int y);
void drawOk(Console& console, int x, int y);
void drawNg(Console& console, int x, int y);

}  // namespace qz
