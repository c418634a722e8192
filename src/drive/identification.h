#pragma once

#include "drive/drive_state.h"
#include "platform/platform.h"

namespace qz {

// Waits for idle, writes IDENTIFY PACKET DEVICE to whichever device is
// selected on the channel, waits for the data request. 0, or 1 on time-out.
int sendIdentify(const DriveState& drive, Ports& ports, Clock& clock);

// Reads the 256 identification words and keeps the first 18 characters of
// the model and the first 4 of the revision. 0 on success with DriveInfo
// filled; 1 on failure with DriveInfo untouched.
int identifyDrive(const DriveState& drive, Ports& ports, Clock& clock, DriveInfo& info);

}  // namespace qz
