#pragma once

#include "drive/drive_state.h"
#include "platform/platform.h"

namespace qz {

// Waits for idle, writes IDENTIFY PACKET DEVICE to whichever device is
// selected on the channel, waits for the data request. 0, or 1 on time-out.
int sendIdentify(const DriveState& drive, Ports& ports, Clock& clock);

// The text fields of the identification whole, for a report of what sits
// on the bus; the flasher keeps only DriveInfo. Raw bytes as the drive sent
// them, each field followed by a zero byte that the drive's own bytes may
// precede: a field is its full length, not a zero-terminated text.
struct DriveIdentity {
    static constexpr unsigned modelLength = 40;
    static constexpr unsigned revisionLength = 8;
    static constexpr unsigned serialLength = 20;
    char model[modelLength + 1] = {};
    char revision[revisionLength + 1] = {};
    char serial[serialLength + 1] = {};
};

// Reads the 256 identification words and keeps the first 18 characters of
// the model and the first 4 of the revision. 0 on success with DriveInfo
// (and the identity, when given) filled; 1 on failure with both untouched.
int identifyDrive(const DriveState& drive, Ports& ports, Clock& clock, DriveInfo& info,
                  DriveIdentity* identity = nullptr);

}  // namespace qz
