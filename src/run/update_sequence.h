#pragma once

#include "platform/platform.h"
#include "screen/console.h"
#include "transfer/firmware_image.h"

namespace qz {

// The screen phase: draws the screen, finds and identifies the drive,
// downloads the image, identifies the drive again. Returns the exit code;
// the cursor is left visible at (1,23) on every path.
int runUpdateSequence(Platform& platform, Console& console, const char* fileName, FirmwareImage& image);

}  // namespace qz
