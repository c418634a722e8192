#pragma once

#include <cstdint>

namespace qz {

// The drive the whole run talks to.
struct DriveState {
    std::uint16_t basePort = 0;
    std::uint8_t driveSelect = 0;
    std::uint8_t bootLoaderMode = 0;
    std::uint32_t timeoutBase = 5000;
};

// What the last successful identification reported.
struct DriveInfo {
    char modelName[19] = {};
    char firmwareRevision[5] = {};
};

}  // namespace qz
