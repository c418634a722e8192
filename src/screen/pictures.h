#pragma once

#include "screen/console.h"

namespace qz {

// Where every caller draws the pictures: the middle left of the screen.
constexpr int pictureX = 10;
constexpr int pictureY = 6;

// The four block-art pictures, each drawn with its top-left at (x, y) in
// Plain colours, one row at a time in increasing order of row offset. They
// are drawn over one another, so each row's width decides what stays of
// the picture before it.
void drawLogo(Console& console, int x, int y);
void drawWait(Console& console, int x, int y);
void drawOk(Console& console, int x, int y);
void drawNg(Console& console, int x, int y);

}  // namespace qz
