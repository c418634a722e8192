#pragma once

#include "platform/platform.h"
#include "screen/console.h"
#include "transfer/firmware_image.h"

namespace qz {

// The screen phase: draws the screen, finds and identifies the drive,
// downloads the image, identifies the drive again. Returns the exit code;
// the cursor is left visible at (1,23) on every path. With `confirmed`
// (a drive description, see confirmed_drive.h) another drive found stops
// the run before anything is sent to it: exit code 11.
int runUpdateSequence(Platform& platform, Console& console, const char* fileName, FirmwareImage& image,
                      const char* confirmed = nullptr);

}  // namespace qz
