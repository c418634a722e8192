#pragma once

#include "drive/drive_state.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "transfer/firmware_image.h"

namespace qz {

// Hands the image to the selected drive with its download command and
// waits while the drive programs its flash. 0 when the drive reports the
// update complete; 1 on any failure or when the operator presses Esc.
// Closes the image once its data phase has run.
int downloadFirmware(const DriveState& drive, Platform& platform, Console& console, FirmwareImage& image);

}  // namespace qz
